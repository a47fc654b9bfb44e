#include "app/program.h"

int main(int argc, char* argv[]) {
    return lorevane::app::run_program(
        argc, argv, {LOREVANE_SITE_BASE_URL, LOREVANE_UPDATE_PAGE_URL, LOREVANE_PROGRAM_VERSION});
}
