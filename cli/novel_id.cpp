/*
 * Turns an ID argument into its canonical decimal form in place, and turns a rejected ID into a
 * bad-use report.
 */
#include "novel_id.h"

#include <cstdint>
#include <optional>

#include "command_output.h"
#include "text/gbk_text.h"

namespace lorevane::cli {

bool make_canonical(std::string& id) {
    const std::optional<std::int64_t> number = text::whole_number(id);
    if (number) id = text::decimal(*number);
    // The result tells whether the text parsed, not whether it changed.
    return number.has_value();
}

int report_bad_id(const std::string& id) {
    return report_bad_use("ID is the novel's number, as the list gives it: " + id);
}

}  // namespace lorevane::cli
