#pragma once
// The application's photo browser screen: the platform's browser as it is, opened by the map
// screen on a tapped pin's photo.
//
//     auto browser = PhotoViewController::initWithPhoto<PhotoViewController>(photo);

#include "PhotoBrowser/PhotoBrowserController.h"

class PhotoViewController : public PhotoBrowserController { };
