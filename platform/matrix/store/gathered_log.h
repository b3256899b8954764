// A file layer over SQLite's own (a VFS) that gathers a writing connection's appends to its
// write-ahead log into large writes. SQLite writes each log frame as two writes, its 24-byte
// header and then its page, so a large transaction makes thousands of small system calls, each
// costing the kernel more than the bytes it copies; gathered, seven frames go at a time.
//
// Nothing committed waits in memory: the write of a commit frame's page sends what is gathered on
// to the file before it returns (its failure fails the commit), and the layer gathers only while
// its connection holds the log's write lock. A transaction that wrote a page twice has SQLite read
// back its frames from there after the commit frame and write each header again (their checksums
// run on from frame to frame): those frames are read a window of seven at a time and their headers
// written into the window, which goes back to the file when the pass reads past it and when it
// writes the commit frame's header, its last (that write's failure fails the commit). Whatever the
// connection reads, syncs, truncates or measures of the log sees what was gathered first. Other
// connections learn of frames only from a commit, so they never look for a frame still gathered; a
// process killed with frames gathered leaves a log whose last transaction has no commit frame,
// which recovery passes over as it passes over any unfinished one. Every other file goes straight
// to SQLite's layer.
#pragma once

namespace mx::store {

// The layer's name for sqlite3_open_v2, registered (not as the default) on the first call.
const char* gathered_log_vfs();

}  // namespace mx::store
