// The player application's own preference keys: the main window's place and
// size, the browser splitter, the factory-library restore request, the
// responsiveness, the warning and unsaved-changes switches, the export option
// and the start-up item; and the paths of the library file and the manuals.
// Static accessors over the process-wide registry, which the product's shell
// creates (its UsesPerformances answers true). Values are read and written for
// the current user; setters only stage (KytRegistry::Synchronize flushes).
// Without a registry a getter answers its default, a setter stores nothing and
// answers false, and the first such call is logged. UI thread.
#pragma once
#include <string>

class PlxRegistry {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    struct Size {
        int width = 0;
        int height = 0;
    };
    struct Bounds {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    // "WindowX" 0..600, "WindowY" 0..450 (absent: 0). Always true.
    static bool GetWindowPosition(Point& out);
    // Stores x clamped, then y clamped only when x was stored; true when both were.
    static bool SetWindowPosition(const Point& position);
    // "WindowWidth" 128..2000 (absent 640), "WindowHeight" 64..1500 (absent 480).
    static bool GetWindowSize(Size& out);
    static bool SetWindowSize(const Size& size);
    // {x, y, x + width, y + height} from the two getters above.
    static bool GetWindowBounds(Bounds& out);
    // Whether a window size was ever stored ("WindowWidth" or "WindowHeight"):
    // false on the program's first start.
    static bool HasWindowSize();

    // "VSplitter": the browser pane's width, negative while the pane is hidden
    // (its magnitude the width to restore). The magnitude is kept in 80..600
    // with its sign (0 counts as positive), on write and on read; absent 240.
    static bool GetVSplitter(int& out);
    static bool SetVSplitter(int width);
    // The splitter rule itself.
    static int ClampVSplitter(int width);

    // "RestoreFactory": replace the library by the factory library at the next start (absent false).
    static bool GetRestoreFactory(bool& out);
    static bool SetRestoreFactory(bool restore);
    // "Responsiveness" 1..10: a write up to 0 stores 1, above 10 stores 10;
    // a read outside 1..10 (or absent) gives 8.
    static bool GetResponsiveness(int& out);
    static bool SetResponsiveness(int value);
    // The switches below read true when absent.
    static bool GetWarnWindowTooLarge(bool& out);  // "WarnWindowTooLarge"
    static bool SetWarnWindowTooLarge(bool warn);
    static bool GetWarnWindowTooSmall(bool& out);  // "WarnWindowTooSmall"
    static bool SetWarnWindowTooSmall(bool warn);
    static bool GetExitDirty(bool& out);  // "Exit_Dirty": ask to save when a modified document closes
    // UI thread. While on, GetExitDirty answers false whatever is stored (the
    // stored value stays): a quit nobody attends (a repeated signal) must not
    // wait for an answer to "save?".
    static void SetUnattendedQuit(bool on);
    static bool SetExitDirty(bool ask);
    static bool GetLoadDirty(bool& out);  // "Load_Dirty": ask before loading into a modified document
    static bool SetLoadDirty(bool ask);
    static bool GetExportSubItems(bool& out);  // "Export_Sub_Items"
    static bool SetExportSubItems(bool include);

    // "Default_Instrument": the library id of the item the first document
    // opens at start-up (a performance when the registry uses performances),
    // 0 for none. A stored value below 1 reads as 0; when absent the read gives
    // 1153 and stages it. A negative write stores 0.
    static bool GetDefaultInstrument(int& out);
    static bool SetDefaultInstrument(int id);

    // The support folder + "/Corvane Instruments.cvl" (one '/'); false (out
    // empty) when the folder cannot be had or its path is empty or too long.
    static bool GetLibraryDatabasePath(std::string& out);
    // "Corvane Manual.pdf" in the resources; false when the file is not there.
    static bool GetManualPath(std::string& out);
    // name + ".pdf" in the resources; false when the file is not there.
    static bool GetHelpDocumentPath(const char* name, std::string& out);
};
