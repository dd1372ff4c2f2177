// The standalone program's documents and main window.
#include "standalone/corvane_standalone.h"

#include "document/corv_document.h"
#include "standalone/corv_window_standalone.h"
#include "player_view/corv_sprites.h"

#include <new>

// Supplies the product's own document and window to the base application. A failed allocation
// gives null, which the base's start-up reports for the window instead of an exception.
CorvaneStandalone::~CorvaneStandalone() { CorvSprites::ReleaseInstance(); }

SynthDocument* CorvaneStandalone::CreateDocument() { return new (std::nothrow) CorvDocument; }

PlxWindowStandalone* CorvaneStandalone::CreateMainWindow() { return new (std::nothrow) CorvWindowStandalone(this); }
