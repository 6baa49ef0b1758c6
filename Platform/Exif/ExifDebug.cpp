#include "Exif/ExifDebug.h"

// The switch's default, for programs that link the reader without the application (the fuzzer,
// tools). The application's own definition, when linked, takes its place.
__attribute__((weak)) bool ExifReaderDebug = false;
