// program_on_site SITE_BASE_URL UPDATE_PAGE_URL: the whole program, aimed at the given
// addresses, for tests that start it as a user would and watch it from outside.
#include "app/program.h"

int main(int argc, char* argv[]) {
    if (argc < 3) return 2;
    const lorevane::app::Configuration configuration{argv[1], argv[2], 1.07};
    int qt_argc = 1;
    return lorevane::app::run_program(qt_argc, argv, configuration);
}
