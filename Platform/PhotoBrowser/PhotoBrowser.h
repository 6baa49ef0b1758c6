#pragma once
// The photo browser: the loadable-model base, the photo-source and photo-item interfaces, the
// browser screen and its "documents://" images.

#include "PhotoBrowser/LoadableModel.h"
#include "PhotoBrowser/PhotoBrowserController.h"
#include "PhotoBrowser/PhotoImageCache.h"
#include "PhotoBrowser/PhotoPageView.h"
#include "PhotoBrowser/PhotoSource.h"
