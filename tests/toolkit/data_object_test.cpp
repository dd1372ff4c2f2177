// Clipboard and drag data: the text and file conversions, the clipboard's
// generations and flavours, drag items and their flags, and TrackDrag.
#include "toolkit/kyt_data_object.h"
#include "tests/support/temp_dir.h"
#include "views_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// What another application leaves on the clipboard.
void OtherApplicationCopies(OSType type, const std::string& bytes)
{
    // A failed ASSERT in this helper returns from the helper only; the calling test carries on.
    ScrapRef scrap = nullptr;
    // Clearing begins a new clipboard generation and supplies the reference for the put, so the
    // flavour given here ends up as the only one.
    ASSERT_EQ(ClearScrap(&scrap), noErr);
    ASSERT_EQ(PutScrapFlavor(scrap, type, 0, Size(bytes.size()), bytes.data()), noErr);
}

std::string ScrapBytes(OSType type)
{
    ScrapRef scrap = nullptr;
    Size size = 0;
    GetCurrentScrap(&scrap);
    // The marker keeps an absent flavour apart from one that is present but empty.
    if (GetScrapFlavorSize(scrap, type, &size) != noErr)
        return "<none>";
    std::string bytes(size_t(size), '\0');
    GetScrapFlavorData(scrap, type, &size, bytes.data());
    return bytes;
}

// One copy command offering the given text flavours.
bool Copy(const std::vector<std::pair<const KytDataFormat*, std::string>>& flavours)
{
    KytClipboard& clipboard = KytClipboard::Instance();
    KytDataObject* data = clipboard.BeginWrite();
    bool ok = true;
    // The write stands before "&& ok", so later flavours are still attempted after one has failed.
    for (const auto& [format, text] : flavours)
        ok = data->PutString(0, *format, text) && ok;
    // EndWrite comes first for the same reason: the copy is closed even when a flavour was
    // refused.
    return clipboard.EndWrite(data) && ok;
}

void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

}  // namespace

TEST(ClipboardData, TextLineEndsAreConvertedBothWays)
{
    // CR LF has to count as one line end, not two: "a\r\n\r\nb" holds two ends and becomes
    // "a\r\rb". A lone CR that is already in the program's text passes through unchanged.
    struct Case { const char* program; const char* platform; };
    // Copy: the program's text as the clipboard gets it.
    for (const Case& c : {Case{"a\nb", "a\rb"}, Case{"a\r\n\r\nb", "a\r\rb"}, Case{"a\r\nb", "a\rb"},
                          Case{"ab\r", "ab\r"}, Case{"\n\n", "\r\r"}}) {
        SCOPED_TRACE(c.program);
        ASSERT_TRUE(Copy({{&kKytFormatText, c.program}}));
        EXPECT_EQ(ScrapBytes(FourCC("TEXT")), c.platform);
    }
    // Paste: another application's text as the program reads it.
    for (const Case& c : {Case{"a\nb", "a\r\nb"}, Case{"a\nb", "a\rb"}, Case{"a\n\nb", "a\r\rb"},
                          Case{"a\n\nb", "a\r\n\r\nb"}, Case{"a\nb", "a\nb"}}) {
        SCOPED_TRACE(c.platform);
        OtherApplicationCopies(FourCC("TEXT"), c.platform);
        std::string text;
        ASSERT_TRUE(KytClipboard::Instance().BeginRead()->GetString(0, kKytFormatText, text));
        EXPECT_EQ(text, c.program);
    }
}

TEST(ClipboardData, EachCopyReplacesTheClipboardAndMovesTheStamp)
{
    KytClipboard& clipboard = KytClipboard::Instance();
    ASSERT_TRUE(Copy({{&kKytFormatXml, "<x/>"}, {&kKytFormatDatabase, "row 7"}}));
    EXPECT_EQ(ScrapCurrentFlavorTypes(), (std::vector<ScrapFlavorType>{FourCC("TXML"), FourCC("CvDB")}));
    const uintptr_t first = clipboard.GetChangeStamp();
    EXPECT_EQ(clipboard.GetChangeStamp(), first);  // reading leaves it
    // The database flavour of the first copy must not survive a copy that offers XML alone.
    ASSERT_TRUE(Copy({{&kKytFormatXml, "<y/>"}}));
    EXPECT_EQ(ScrapCurrentFlavorTypes(), (std::vector<ScrapFlavorType>{FourCC("TXML")}));
    EXPECT_FALSE(clipboard.HasFormat(kKytFormatDatabase));
    const uintptr_t second = clipboard.GetChangeStamp();
    EXPECT_NE(second, first);
    // The stamp also has to move for a copy the program did not make itself.
    OtherApplicationCopies(FourCC("TEXT"), "t");
    EXPECT_NE(clipboard.GetChangeStamp(), second);
}

TEST(ClipboardData, ReadsTakeTheLimitAndItemZeroOnly)
{
    OtherApplicationCopies(FourCC("CvSS"), "0123456789");
    KytDataObject* data = KytClipboard::Instance().BeginRead();
    std::string text = "keep";
    // The limit cuts the ten bytes to the first four and the read still succeeds; GetBytes below
    // has no limit and gets all ten.
    ASSERT_TRUE(data->GetStringLimited(0, kKytFormatSeqSong, 4, text));
    EXPECT_EQ(text, "0123");
    std::vector<UInt8> bytes;
    ASSERT_TRUE(data->GetBytes(0, kKytFormatSeqSong, bytes));
    EXPECT_EQ(bytes.size(), 10u);
    // GetData hands back a new handle that belongs to the caller, hence the DisposeHandle after
    // the size check.
    Handle h = nullptr;
    ASSERT_TRUE(data->GetData(0, kKytFormatSeqSong, 3, &h));
    EXPECT_EQ(GetHandleSize(h), 3);
    DisposeHandle(h);

    // The object from the earlier BeginRead stays in use. It has to see the new contents, so its
    // reads go to the current clipboard and not to a snapshot.
    OtherApplicationCopies(FourCC("TEXT"), "text");
    EXPECT_TRUE(data->HasFormat(0, kKytFormatText));
    EXPECT_FALSE(data->HasFormat(1, kKytFormatText));
    // A marker value: the failing reads below must leave the caller's string untouched.
    text = "keep";
    EXPECT_FALSE(data->GetString(1, kKytFormatText, text));
    EXPECT_FALSE(data->GetString(0, kKytFormatXml, text));  // a format the clipboard lacks
    EXPECT_EQ(text, "keep");
}

TEST(ClipboardData, RawWritesThrowTheStatusAndTheTemplatesAnswerFalse)
{
    KytDataObject* data = KytClipboard::Instance().BeginWrite();
    // The count is set after BeginWrite, so the clear that passes is made by the first PutString
    // and not by BeginWrite.
    ScrapFailCall(2, internalScrapErr);  // the clear passes, the flavour fails
    EXPECT_FALSE(data->PutString(0, kKytFormatText, "x"));
    // The clipboard is already cleared for this copy, so the flavour is now the first call, and
    // the failure is set on call 1.
    ScrapFailCall(1, internalScrapErr);
    // C++ matches a thrown number by its exact type, so this handler works only while the status
    // is thrown as an int.
    try {
        data->SetData(0, kKytFormatText, "x", 1);
        ADD_FAILURE() << "no throw";
    } catch (int status) {
        EXPECT_EQ(status, internalScrapErr);
    }
    // An item other than 0 is turned down by the return value, not by a throw.
    EXPECT_FALSE(data->SetData(1, kKytFormatText, "x", 1));
    // A second write of one flavour within a copy is the scrap's duplicate.
    ASSERT_TRUE(Copy({{&kKytFormatText, "a"}}));
    // A new BeginWrite starts a new copy, so "b" does not collide with the "a" just written; "c"
    // does collide with "b".
    data = KytClipboard::Instance().BeginWrite();
    ASSERT_TRUE(data->PutString(0, kKytFormatText, "b"));
    EXPECT_FALSE(data->PutString(0, kKytFormatText, "c"));
    KytClipboard::Instance().EndWrite(data);
    ClipboardData other;
    // EndWrite answers false for an object that BeginWrite did not hand out.
    EXPECT_FALSE(KytClipboard::Instance().EndWrite(&other));
}

class DragData : public testing::Test {
protected:
    // The fixture owns one live drag per test. RoundTrip swaps it for another, and TearDown
    // disposes of whichever is current.
    void SetUp() override { drag = KytDataObjectMac::CreateDrag(); }
    void TearDown() override { KytDataObjectMac::DisposeDrag(drag); }
    // The path a drop of the written flavour gives.
    std::string RoundTrip(const KytDataFormat& format, const std::string& path)
    {
        // A fresh drag for each trip, so a flavour left by the previous case can neither collide
        // with the write nor answer the read.
        KytDataObjectMac::DisposeDrag(drag);
        drag = KytDataObjectMac::CreateDrag();
        // Writing names an item by its reference, here 1, while reading counts items from 0, so
        // both calls mean the same item.
        if (!drag->PutString(1, format, path))
            return "<write failed>";
        std::string out;
        // The two markers show which half failed, which the table of file cases relies on.
        return drag->GetString(0, format, out) ? out : "<read failed>";
    }
    testsupport::TempDir dir{"drag"};
    KytDataObjectMac* drag = nullptr;
};

TEST_F(DragData, ItemsAreNumberedByReferenceAndNotSavedFormatsAreMarked)
{
    // References 7 and 3 are deliberately out of numeric order: reading goes by the order in which
    // items were first added, so index 0 is item 7 and index 1 is item 3. Two flavours under one
    // reference still make one item.
    ASSERT_TRUE(drag->PutString(7, kKytFormatDatabase, "row 1"));
    ASSERT_TRUE(drag->PutString(7, kKytFormatText, "one\ntwo"));
    ASSERT_TRUE(drag->PutString(3, kKytFormatText, "second"));
    EXPECT_EQ(drag->GetItemCount(), 2);
    FlavorFlags flags = 0;
    ASSERT_EQ(GetFlavorFlags(drag->GetDrag(), 7, FourCC("CvDB"), &flags), noErr);
    EXPECT_EQ(flags, flavorNotSaved);
    ASSERT_EQ(GetFlavorFlags(drag->GetDrag(), 7, FourCC("TEXT"), &flags), noErr);
    EXPECT_EQ(flags, 0u);
    // Asks the drag directly, past GetString, to see the stored bytes: the line feed went in as a
    // carriage return, and GetString below turns it back.
    std::string raw(7, '\0');
    Size n = 7;
    ASSERT_EQ(GetFlavorData(drag->GetDrag(), 7, FourCC("TEXT"), raw.data(), &n, 0), noErr);
    EXPECT_EQ(raw, "one\rtwo");
    std::string text;
    ASSERT_TRUE(drag->GetString(0, kKytFormatText, text));
    EXPECT_EQ(text, "one\ntwo");
    ASSERT_TRUE(drag->GetString(1, kKytFormatText, text));
    EXPECT_EQ(text, "second");
    EXPECT_TRUE(drag->HasFormat(0, kKytFormatDatabase));
    EXPECT_FALSE(drag->HasFormat(1, kKytFormatDatabase));
    // With two items, index 2 is one past the end and answers false for both the query and the
    // read.
    EXPECT_FALSE(drag->HasFormat(2, kKytFormatText));
    EXPECT_FALSE(drag->GetString(2, kKytFormatText, text));
}

TEST_F(DragData, FilesTravelAsUrlsAndHfsRecords)
{
    const std::string file = dir.path + "/sound file.aif";
    const std::string folder = dir.path + "/folder";
    const std::string link = dir.path + "/alias";
    const std::string chain = dir.path + "/alias of alias";
    Touch(file);
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(file, link);
    std::filesystem::create_symlink(link, chain);
    // The expected value is either a path or one of RoundTrip's failure markers.
    struct Case { const char* what; const KytDataFormat* format; std::string path; std::string expected; };
    // Both formats resolve an alias to its target and end a folder's path with a slash. They
    // differ on a missing file: a URL can be written from the path alone and fails when read,
    // while an hfs record already fails when written.
    const Case cases[] = {
        {"furl file", &kKytFormatFileUrl, file, file},
        {"furl folder", &kKytFormatFileUrl, folder, folder + "/"},
        {"furl alias", &kKytFormatFileUrl, link, file},
        {"furl alias chain", &kKytFormatFileUrl, chain, file},
        {"hfs file", &kKytFormatHfs, file, file},
        {"hfs folder", &kKytFormatHfs, folder, folder + "/"},
        {"hfs alias", &kKytFormatHfs, link, file},
        {"furl missing", &kKytFormatFileUrl, dir.path + "/none", "<read failed>"},
        {"furl not UTF-8", &kKytFormatFileUrl, dir.path + "/\xff", "<write failed>"},
        {"hfs missing", &kKytFormatHfs, dir.path + "/none", "<write failed>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RoundTrip(*c.format, c.path), c.expected);
    }
    // The URL bytes on the platform side.
    ASSERT_TRUE(drag->PutString(9, kKytFormatFileUrl, file));
    // These checks use the drag left by the last round trip, under a reference of its own.
    std::vector<char> url(200);
    Size n = 200;
    // n goes in as the room available and comes back as the bytes delivered, so the string below
    // takes n bytes and not all 200.
    ASSERT_EQ(GetFlavorData(drag->GetDrag(), 9, FourCC("furl"), url.data(), &n, 0), noErr);
    // The space is escaped as %20, and a plain file gets no trailing slash.
    EXPECT_EQ(std::string(url.data(), size_t(n)), "file://" + dir.path + "/sound%20file.aif");
}

TEST_F(DragData, AnHfsRecordOfADeletedFileStillGivesItsPath)
{
    const std::string file = dir.path + "/gone.wav";
    Touch(file);
    ASSERT_TRUE(drag->PutString(1, kKytFormatHfs, file));
    Size size = 0;
    ASSERT_EQ(GetFlavorDataSize(drag->GetDrag(), 1, FourCC("hfs "), &size), noErr);
    EXPECT_EQ(size, 80);
    std::vector<UInt8> record(80);
    ASSERT_EQ(GetFlavorData(drag->GetDrag(), 1, FourCC("hfs "), record.data(), &size, 0), noErr);
    // The length 10 is given because the text contains zero bytes; without it the string would end
    // after the eight spaces.
    EXPECT_EQ(std::string(record.begin(), record.begin() + 10), std::string("        \0\0", 10));
    // Removed only after the write, since writing an hfs record needs the file to exist. The read
    // must then manage without it.
    std::filesystem::remove(file);
    std::string path;
    ASSERT_TRUE(drag->GetString(0, kKytFormatHfs, path));
    EXPECT_EQ(path, file);
    // A short or foreign record reads as no path.
    KytDataObjectMac* other = KytDataObjectMac::CreateDrag();
    // Added through the Drag Manager directly, because PutString would build a full 80-byte
    // record; this one has three bytes.
    ASSERT_EQ(AddDragItemFlavor(other->GetDrag(), 1, FourCC("hfs "), "abc", 3, 0), noErr);
    path = "keep";
    EXPECT_FALSE(other->GetString(0, kKytFormatHfs, path));
    EXPECT_EQ(path, "keep");
    KytDataObjectMac::DisposeDrag(other);
}

TEST_F(DragData, ADragThatCannotBeMadeThrowsItsStatus)
{
    // Set after SetUp has made the fixture's own drag, so the failure strikes the CreateDrag
    // below.
    DragManagerFailCall(1, memFullErr);
    // OSErr is a 16-bit type, and a handler for int would not catch it. Drag creation and
    // clipboard writes therefore need different handlers.
    try {
        // Disposing of the result avoids a leftover drag should CreateDrag succeed after all.
        KytDataObjectMac::DisposeDrag(KytDataObjectMac::CreateDrag());
        ADD_FAILURE() << "no throw";
    } catch (OSErr status) {
        EXPECT_EQ(status, memFullErr);
    }
}

TEST_F(DragData, TrackDragWithoutAViewOutlinesTwentyPixelsAroundTheMouse)
{
    // A setting that outlasts the test, so the last line turns it off again.
    MainLoopUseVirtualClock(true);
    HIToolboxNoteMouse(CGPoint{300, 200});
    drag->PutString(1, kKytFormatText, "t");
    // The key is queued beforehand because TrackDrag returns only when the drag is over; nothing
    // could be posted from here in the meantime.
    UIInput escape;
    escape.kind = UIInput::kKeyDown;
    escape.charCode = 0x1B;
    escape.keyCode = 0x35;
    UIQueuePost(escape);
    EXPECT_EQ(KytDataObjectMac::TrackDrag(nullptr, drag, nullptr), 2);  // cancelled
    const DragManagerRecord r = DragManagerGetRecord();
    EXPECT_EQ(r.lastStart.h, 300);
    EXPECT_EQ(r.lastStart.v, 200);
    // The frame: the 20 x 20 square less its 18 x 18 inside.
    int area = 0;
    RgnHandle outline = NewRgn();
    RgnHandle part = NewRgn();
    // Summing areas works only if the rectangles do not overlap, as shared pixels would count
    // twice. The expected sum is 400 - 324 = 76.
    for (const Rect& rect : r.lastOutline) {
        area += (rect.right - rect.left) * (rect.bottom - rect.top);
        RectRgn(part, &rect);
        // Point lists the vertical coordinate first, so {200, 300} is the mouse at h 300, v 200.
        // It must lie in the hollow middle of the frame.
        EXPECT_FALSE(PtInRgn(Point{200, 300}, part));
    }
    EXPECT_EQ(area, 20 * 20 - 18 * 18);
    Rect bounds;
    RectRgn(outline, &r.lastOutline.front());
    for (const Rect& rect : r.lastOutline) {
        RectRgn(part, &rect);
        DiffRgn(outline, part, outline);
    }
    DisposeRgn(part);
    DisposeRgn(outline);
    // A right edge of 0 marks the box as not yet started, so the first rectangle replaces it
    // whole. Taking the minimum with the initial zeros would pin left and top to 0.
    Rect all{0, 0, 0, 0};
    for (const Rect& rect : r.lastOutline)
        all = all.right == 0 ? rect
                             : Rect{std::min(all.top, rect.top), std::min(all.left, rect.left),
                                    std::max(all.bottom, rect.bottom), std::max(all.right, rect.right)};
    bounds = all;
    // Ten pixels to each side of the mouse: 300 gives 290 and 310, 200 gives 190 and 210.
    EXPECT_EQ(bounds.left, 290);
    EXPECT_EQ(bounds.top, 190);
    EXPECT_EQ(bounds.right, 310);
    EXPECT_EQ(bounds.bottom, 210);
    // Nobody takes it: refused, also 2; a data object that is no drag: 3.
    EXPECT_EQ(KytDataObjectMac::TrackDrag(nullptr, drag, nullptr), 2);
    ClipboardData clipboard;
    EXPECT_EQ(KytDataObjectMac::TrackDrag(nullptr, &clipboard, nullptr), 3);
    MainLoopUseVirtualClock(false);
}

namespace {

// A drop target that records the text it receives and where.
class DropView : public RecView {
public:
    int OnDragEnter(const KytPoint&, KytDataObject* data) override
    {
        // A null data object is recorded as -1, which keeps it apart from a drag with no items.
        Calls().push_back("enter " + std::to_string(data ? data->GetItemCount() : -1));
        return answer;
    }
    // Leaves no entry, so the expected call lists do not depend on how many moves happen inside
    // the view.
    bool OnDragWithin(const KytPoint&, KytDataObject*) override { return true; }
    void OnDragLeave() override { Calls().push_back("leave"); }
    bool OnDragReceive(const KytPoint& p, KytDataObject* data) override
    {
        std::string text;
        // The result is not checked: a failed read leaves the text empty, which then shows in the
        // recorded call.
        data->GetString(0, kKytFormatText, text);
        Calls().push_back("receive " + At(p) + " " + text);
        return true;
    }
    // What OnDragEnter returns: in these tests 2 takes the drag and 3 refuses it.
    int answer = 2;
};

class DragViews : public ViewsTest {};

}  // namespace

TEST_F(DragViews, ADropOnAViewThatAcceptsAnswersZero)
{
    auto* target = Make<DropView>(window.get(), 100, 100, 50, 50, "target");
    KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
    ASSERT_TRUE(drag->PutString(1, kKytFormatText, "dropped\ntext"));
    // Pumped before the drag begins, well outside the target. The inputs after it stay queued for
    // TrackDrag to consume, so they must be posted before the call.
    Input(UIInput::kMouseMoved, 10, 10);
    Pump();
    Input(UIInput::kMouseMoved, 20, 20);
    Input(UIInput::kMouseMoved, 120, 130);
    Input(UIInput::kMouseUp, 121, 131);
    const KytRectangle rect(0, 0, 30, 12);
    EXPECT_EQ(KytDataObjectMac::TrackDrag(target, drag, &rect), 0);
    // The drop point is in the view's own coordinates: 121 - 100 = 21 and 131 - 100 = 31.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"enter 1", "receive 21,31 dropped\ntext"}));
    Rect bounds{0, 0, 0, 0};
    const auto outline = DragManagerGetRecord().lastOutline;
    ASSERT_FALSE(outline.empty());
    // The rectangle passed to TrackDrag is relative to the view, so its corner 0,0 must appear at
    // the view's origin in global coordinates.
    const CGPoint origin = G(100, 100);
    // Start values larger than any coordinate expected here, so the first rectangle lowers both.
    int left = 10000, top = 10000;
    for (const Rect& r : outline) {
        left = std::min<int>(left, r.left);
        top = std::min<int>(top, r.top);
    }
    EXPECT_EQ(left, int(origin.x));
    EXPECT_EQ(top, int(origin.y));
    (void)bounds;
    // A view that refuses: left again, the drop refused (2).
    target->answer = 3;
    // Enters the view, then moves off it and releases over empty window. Even a view that refused
    // the drag is told when it is left.
    Input(UIInput::kMouseMoved, 120, 120);
    Input(UIInput::kMouseMoved, 300, 250);
    Input(UIInput::kMouseUp, 300, 250);
    EXPECT_EQ(KytDataObjectMac::TrackDrag(nullptr, drag, nullptr), 2);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"enter 1", "leave"}));
    KytDataObjectMac::DisposeDrag(drag);
}

namespace {

// At file level because the hook is a plain function with no argument for the test's own data.
std::vector<DragOutStep> outsideSteps;

// Another program's window lies right of x 250 (global).
bool OutsideRightOf250(DragRef drag, DragOutStep step)
{
    // Logged before the answer is worked out, so refused steps are recorded too.
    outsideSteps.push_back(step);
    Point mouse{0, 0};
    GetDragMouse(drag, &mouse, nullptr);
    // A move is taken only right of 250, a drop is always taken, and the remaining steps answer
    // false.
    return step == kDragOutMove ? mouse.h > 250 : step == kDragOutDrop;
}

}  // namespace

TEST_F(DragViews, AnotherProgramsDragFollowsTheViewsAndDropsWhereItIsTaken)
{
    auto* target = Make<DropView>(window.get(), 100, 100, 50, 50, "target");
    // The nested braces are a list of items, each a list of flavours: here one item with one text
    // flavour.
    DragRef drag = DragManagerIncomingBegin({{{FourCC("TEXT"), "from afar"}}});
    ASSERT_NE(drag, nullptr);
    // A move answers whether the drag would be taken at that point: false over bare window, true
    // over the accepting view.
    EXPECT_FALSE(DragManagerIncomingMove(drag, G(10, 10)));
    EXPECT_TRUE(DragManagerIncomingMove(drag, G(110, 120)));
    EXPECT_FALSE(DragManagerIncomingMove(drag, G(300, 120)));
    // Coming back counts as a new visit, which gives the second "enter 1". The drop then lands at
    // 120 - 100 = 20 and 130 - 100 = 30.
    EXPECT_TRUE(DragManagerIncomingMove(drag, G(120, 130)));
    EXPECT_TRUE(DragManagerIncomingDrop(drag));
    DragManagerIncomingEnd(drag);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"enter 1", "leave", "enter 1", "receive 20,30 from afar"}));
    // Refused by the view: the drop fails and the view is left; ending unasked leaves it too.
    target->answer = 3;
    drag = DragManagerIncomingBegin({{{FourCC("TEXT"), "x"}}});
    EXPECT_FALSE(DragManagerIncomingMove(drag, G(110, 120)));
    EXPECT_FALSE(DragManagerIncomingDrop(drag));
    DragManagerIncomingEnd(drag);
    target->answer = 2;
    drag = DragManagerIncomingBegin({{{FourCC("TEXT"), "x"}}});
    EXPECT_TRUE(DragManagerIncomingMove(drag, G(110, 120)));
    DragManagerIncomingEnd(drag);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"enter 1", "leave", "enter 1", "leave"}));
    // Three drags were begun in this test and each was ended, so none may remain.
    EXPECT_EQ(DragManagerGetRecord().liveDrags, 0);
}

TEST_F(DragViews, ADragLeavingForAnotherProgramLeavesTheViewsAndDropsThere)
{
    Make<DropView>(window.get(), 100, 100, 50, 50, "target");
    // The hook stays in place after a drag, so it is taken out again at the end.
    DragManagerSetOutside(OutsideRightOf250);
    KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
    ASSERT_TRUE(drag->PutString(1, kKytFormatText, "out"));
    // Works back from global to window coordinates: with the window's origin at global x 50, for
    // example, this is 210.
    const int right = 260 - int(G(0, 0).x);  // over the other program's window (global x 260)
    struct Case {
        const char* name;
        std::vector<std::pair<UIInput::Kind, int>> moves;  // kind and window x (y 120)
        int result;
        std::vector<DragOutStep> last;  // the steps after the moves
        std::vector<std::string> calls;
    };
    // A drop taken outside answers 0 just like one taken by a view, though no view receives
    // anything. In the second case the drag starts outside and returns, so the outside hook ends
    // with a cancel and the view gets the drop at 111 - 100 = 11, 120 - 100 = 20.
    const Case cases[] = {
        {"dropped outside",
         {{UIInput::kMouseMoved, 110}, {UIInput::kMouseMoved, right}, {UIInput::kMouseUp, right}},
         0,
         {kDragOutDrop},
         {"enter 1", "leave"}},
        {"back inside and dropped on the view",
         {{UIInput::kMouseMoved, right}, {UIInput::kMouseMoved, 110}, {UIInput::kMouseUp, 111}},
         0,
         {kDragOutCancel},
         {"enter 1", "receive 11,20 out"}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, or the steps of the previous drag would be counted as this one's.
        outsideSteps.clear();
        Input(UIInput::kMouseMoved, 10, 10);
        Pump();
        for (const auto& [kind, x] : c.moves)
            Input(kind, x, 120);
        EXPECT_EQ(KytDataObjectMac::TrackDrag(nullptr, drag, nullptr), c.result) << c.name;
        // Guards the next check, whose iterator would otherwise reach back before the start of the
        // list.
        ASSERT_GE(outsideSteps.size(), c.last.size()) << c.name;
        // Compares only the tail, so the number of move steps before it does not matter.
        EXPECT_EQ(std::vector<DragOutStep>(outsideSteps.end() - long(c.last.size()), outsideSteps.end()), c.last)
            << c.name;
        EXPECT_EQ(TakeCalls(), c.calls) << c.name;
    }
    DragManagerSetOutside(nullptr);
    KytDataObjectMac::DisposeDrag(drag);
}
