#pragma once

#include <string>
#include <string_view>

namespace lorevane::testing {

// A fresh folder under the system's temporary folder (or under `under`), removed with everything
// in it when the object goes.
class TempFolder {
  public:
    explicit TempFolder(const std::string& under = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(std::string_view name) const;

  private:
    std::string path_;
};

// The whole content of a file, empty when it cannot be read; and a file written whole.
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

}  // namespace lorevane::testing
