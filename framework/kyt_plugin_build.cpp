// Linked into plug-in builds only: the toolkit answers only its own menus and
// never ends the host's event loop.
extern const bool kKytPluginMode;
extern const bool kKytPluginMode = true;
