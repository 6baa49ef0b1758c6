#pragma once
// Console logging: one line on standard error per call, written in one piece so that lines from
// different threads never interleave.

#include <string>

void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The text that NSLog writes for a format, without the newline (used by NSLog itself and by code
/// that wants the same formatting).
std::string NSStringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
