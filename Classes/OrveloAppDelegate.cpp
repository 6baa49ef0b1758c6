#include "Exif/ExifDebug.h"

// The EXIF reader's debug switch. Nothing sets it, so the reader's debug logging stays off for
// the whole run.
bool ExifReaderDebug = false;
