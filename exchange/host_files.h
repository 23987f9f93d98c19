#pragma once
// The host's two files, "temp.txt" and "jwc_temp.txt", as a file that a user
// names for an output (a DXF drawing, a picture) might reach: such an output
// would replace what the host reads or what it wrote.

#include <string_view>

#include "os/os_types.h"

namespace quevra {

// The name of the host file of `folder` that writing `path` would replace,
// or an empty view: the same file under any name (a hard link, "./temp.txt",
// "../here/temp.txt"), and, where none is there yet, a path naming it in that
// folder. Names are compared without ASCII case, as Windows compares them.
std::string_view HostFileAt(const os::NativePath& path, const os::NativePath& folder);

}  // namespace quevra
