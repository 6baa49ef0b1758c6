#pragma once
// The EXIF reader's debug switch: read before each of the reader's debug log lines. The
// application defines it (false), so the reader writes no debug line unless a program sets it.
extern bool ExifReaderDebug;
