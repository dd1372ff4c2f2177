// The standalone program's application object: instrument documents in the
// standalone main window. Its destructor releases the shared sprite sets
// while the toolkit is still there. UI thread.
#pragma once
#include "standalone/plx_standalone.h"

class CorvaneStandalone : public PlxStandalone {
public:
    ~CorvaneStandalone() override;
    SynthDocument* CreateDocument() override;
    PlxWindowStandalone* CreateMainWindow() override;
};
