// What the save module needs of the files module beyond files.h: taking a
// descriptor it opened itself into the table of open handles. Only
// src/platform/ includes this.
#pragma once

#include "platform/files.h"

FileHandle fileAdoptDescriptor(int fd, FileAccess access);
