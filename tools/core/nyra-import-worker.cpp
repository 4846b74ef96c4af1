// nyra-import-worker: the DICOM and NIfTI import in a process of its own. The program
// and nyra-import start it for every import (see Import::isolated); it
// reports on descriptor 3 and leaves the voxels in the memory file on
// descriptor 4. Not meant to be started by hand.
#include <fcntl.h>

#include <iostream>

#include "data/Import.h"

int main(int argc, char** argv) {
  if (fcntl(3, F_GETFD) < 0 || fcntl(4, F_GETFD) < 0) {
    std::cerr << "nyra-import-worker is started by the program for each DICOM import." << std::endl;
    return 2;
  }
  return Import::workerMain(argc, argv, 3, 4);
}
