// What every program of the product (both servers, the client, the admin
// programs, the conversion tool, the IDE host and the tools) does first in
// main(), before any thread starts. One thread at a time: main's, at start.
#pragma once

namespace ax::platform {

// A write past the process's file-size limit (RLIMIT_FSIZE, "ulimit -f")
// then fails with EFBIG, which every layer reports as it reports a full disk
// (IsNoRoomError), instead of the kernel's SIGXFSZ ending the program at
// once with its work half written (exit status 153 in a shell). Programs
// started through RunProcess get the signal's default back, as a shell
// would give it to them.
void TakeFileSizeLimitAsFullDisk();

}  // namespace ax::platform
