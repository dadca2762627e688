// Opening the program's files without ever waiting on them: a FIFO would
// block an open or a read until some other process wrote to it, so anything
// but a regular file in their place is refused at once.
#pragma once

// A descriptor of the existing regular file `path`, opened with `flags`
// (O_RDONLY or O_RDWR; never created or truncated), or -1.
int open_regular_file(const char *path, int flags);

// 1 when `path` names something other than a regular file: a FIFO, a socket,
// a device or a directory, directly or through links.
int is_special_file(const char *path);
