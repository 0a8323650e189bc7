// Test control of the plain-file layer: sets the failure the next write or close takes.
#include "fs/fs_file_testctl.h"

#include "fs/fs_file.h"

void FsFileTest_FailNextWrite(int error) {
    zn_fs_fail_next_write.store(error);
}

void FsFileTest_FailNextClose(int error) {
    zn_fs_fail_next_close.store(error);
}

void FsFileTest_Reset() {
    zn_fs_fail_next_write.store(0);
    zn_fs_fail_next_close.store(0);
}
