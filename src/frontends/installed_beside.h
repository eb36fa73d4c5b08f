// The programs and modules diskmag starts or loads: beside the running
// program (the build tree), or in the installation's libexec/diskmag
// beside its bin.
#pragma once

#include <string>

namespace frontends {

// The path of `name` beside this program when it is there, else in
// ../libexec/diskmag; `name` alone when this program cannot be found.
std::string InstalledBeside(const std::string& name);

}  // namespace frontends
