#include "PhotoViewController.h"

// All of the screen's behaviour is the photo browser's.
