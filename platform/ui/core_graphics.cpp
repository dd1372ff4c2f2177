// The Core Graphics stand-in over cairo image surfaces.
#include "platform/ui/core_graphics_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxBitmapSide = 32767;                // cairo's image surface limit
constexpr long kMaxProviderBytes = 256L * 1024 * 1024;  // larger files are not skin images

}  // namespace

// Holds nothing but a reference count, since there is one device RGB space and drawing never
// consults it. A new space starts at one reference, and CGColorSpaceRelease deletes it when the
// count reaches 0.
struct CGColorSpace {
    int refs = 1;
};
// Owns the whole file's bytes. It has no reference count, so its release deletes it at once; an
// image made from it keeps decoded pixels of its own and does not need it afterwards.
struct CGDataProvider {
    std::vector<unsigned char> bytes;
};
struct OpaqueCMProfileRef {};

bool CGRectContainsPoint(CGRect r, CGPoint p)
{
    // Half-open on both axes, so two rectangles that share an edge never both claim a point on it:
    // with x 10 and width 5, 10 and 14.9 are inside and 15 is not.
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

// The negated comparisons make negative and NaN sizes count as empty, which a test for <= 0 would
// not do for NaN.
bool CGRectIsEmpty(CGRect r) { return !(r.size.width > 0) || !(r.size.height > 0); }

// The context takes its own reference to the surface, so the caller still has to destroy the one
// it holds. A null surface or one in cairo's error state gives null.
CGContextRef CGContextCreateForSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    auto* c = new (std::nothrow) CGContext;
    if (!c)
        return nullptr;
    c->bitmap = cairo_surface_reference(surface);
    c->cr = cairo_create(surface);
    return c;
}

cairo_filter_t CGContextFilter(CGContextRef c)
{
    // Only kCGInterpolationNone picks the nearest pixel; default, low and high quality all come
    // out as the same bilinear filter.
    return c->state.interpolation == kCGInterpolationNone ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR;
}

// Takes its own reference to the surface, as CGContextCreateForSurface does, but does not check
// the surface's status: callers pass one that is already known to be good.
CGImageRef CGImageCreateForSurface(cairo_surface_t* surface)
{
    auto* image = new (std::nothrow) CGImage;
    if (!image)
        return nullptr;
    image->surface = cairo_surface_reference(surface);
    return image;
}

void CGContextSaveGState(CGContextRef c)
{
    if (!c)
        return;
    // The graphics state lives in two stacks that must stay in step: colours, line width and
    // interpolation are kept here, while the clip and the transform are in cairo's own stack.
    c->saved.push_back(c->state);
    cairo_save(c->cr);
}

void CGContextRestoreGState(CGContextRef c)
{
    // A restore without a matching save is ignored. Passed on to cairo it would put the cairo
    // context in an error state that it never leaves, and all later drawing would be lost.
    if (!c || c->saved.empty())
        return;
    c->state = c->saved.back();
    c->saved.pop_back();
    cairo_restore(c->cr);
}

void CGContextClipToRect(CGContextRef c, CGRect r)
{
    if (!c)
        return;
    // cairo intersects the new rectangle with the clip already set, so a clip can only shrink;
    // going back to a larger one takes a save before and a restore after.
    cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(c->cr);
}

CGRect CGContextGetClipBoundingBox(CGContextRef c)
{
    if (!c)
        return CGRectMake(0, 0, 0, 0);
    double x1, y1, x2, y2;
    cairo_clip_extents(c->cr, &x1, &y1, &x2, &y2);
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty)
{
    if (c)
        cairo_translate(c->cr, tx, ty);
}

void CGContextRotateCTM(CGContextRef c, CGFloat radians)
{
    if (c)
        cairo_rotate(c->cr, radians);
}

void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy)
{
    if (c && sx != 0 && sy != 0)  // a singular matrix would put cairo in an error state for good
        cairo_scale(c->cr, sx, sy);
}

void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality q)
{
    if (c)
        c->state.interpolation = q;
}

CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c)
{
    return c ? c->state.interpolation : kCGInterpolationDefault;
}

void CGContextSetLineWidth(CGContextRef c, CGFloat width)
{
    // Only noted here and handed to cairo when a path is stroked, so the transform in force at the
    // stroke decides the width in pixels.
    if (c)
        c->state.lineWidth = width;
}

void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    if (c) {
        // The colour is kept in the state and not given to cairo yet, because cairo has a single
        // source that fills, strokes and images share.
        const double v[4] = {r, g, b, a};
        std::memcpy(c->state.stroke, v, sizeof v);
    }
}

void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    if (c) {
        const double v[4] = {r, g, b, a};
        std::memcpy(c->state.fill, v, sizeof v);
    }
}

void CGContextFillRect(CGContextRef c, CGRect r)
{
    if (!c)
        return;
    // The source may still be a stroke colour from an earlier call, so the fill colour is set
    // again before each fill.
    const double* f = c->state.fill;
    cairo_set_source_rgba(c->cr, f[0], f[1], f[2], f[3]);
    cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(c->cr);
}

void CGContextBeginPath(CGContextRef c)
{
    if (c)
        cairo_new_path(c->cr);
}

void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y)
{
    if (c)
        cairo_move_to(c->cr, x, y);
}

void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y)
{
    if (c)
        cairo_line_to(c->cr, x, y);
}

void CGContextClosePath(CGContextRef c)
{
    if (c)
        cairo_close_path(c->cr);
}

void CGContextFillPath(CGContextRef c)
{
    if (!c)
        return;
    const double* f = c->state.fill;
    cairo_set_source_rgba(c->cr, f[0], f[1], f[2], f[3]);
    cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(c->cr);
}

void CGContextStrokePath(CGContextRef c)
{
    if (!c)
        return;
    const double* s = c->state.stroke;
    cairo_set_source_rgba(c->cr, s[0], s[1], s[2], s[3]);
    cairo_set_line_width(c->cr, c->state.lineWidth);
    cairo_set_line_cap(c->cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(c->cr);
}

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image)
{
    if (!c || !image || !image->surface)
        return;
    const int iw = cairo_image_surface_get_width(image->surface);
    const int ih = cairo_image_surface_get_height(image->surface);
    // Besides skipping a draw with nothing to show, this keeps the divisions below away from zero
    // and keeps a zero scale, which would leave cairo in an error state, out of the transform. NaN
    // sizes are refused too.
    if (iw <= 0 || ih <= 0 || !(rect.size.width > 0) || !(rect.size.height > 0))
        return;
    cairo_t* cr = c->cr;
    // cairo's own save is enough here: only the transform and the source change, and c->state is
    // read but not written.
    cairo_save(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    // From here on one unit is one image pixel: a 100 x 50 image drawn into a 200 x 25 rectangle
    // is scaled by 2 across and 0.5 down, and the rectangle filled below is simply the image's own
    // size.
    cairo_scale(cr, rect.size.width / iw, rect.size.height / ih);
    cairo_set_source_surface(cr, image->surface, 0, 0);
    // Filter and extend belong to the pattern that cairo_set_source_surface has just made, so they
    // must be set after it and again for each draw.
    cairo_pattern_set_filter(cairo_get_source(cr), CGContextFilter(c));
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
    cairo_rectangle(cr, 0, 0, iw, ih);
    cairo_fill(cr);
    cairo_restore(cr);
}

CGContextRef CGContextRetain(CGContextRef c)
{
    if (c)
        ++c->refs;
    return c;
}

void CGContextRelease(CGContextRef c)
{
    if (!c || --c->refs > 0)
        return;
    // The order matters: the cairo context goes first, then pending drawing is flushed into the
    // pixels, which a caller who supplied the buffer may read on, and the memory is freed only
    // once the surface that points into it has been let go. ownData is null for a caller's buffer,
    // and free ignores null.
    cairo_destroy(c->cr);
    cairo_surface_flush(c->bitmap);
    cairo_surface_destroy(c->bitmap);
    std::free(c->ownData);
    delete c;
}

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef, CGBitmapInfo)
{
    if (width == 0 || height == 0 || width > kMaxBitmapSide || height > kMaxBitmapSide || bitsPerComponent != 8)
        return nullptr;
    // A row length of 0 asks for the tight one, such as 400 bytes for a width of 100, but only
    // when the context allocates the pixels. With a caller's buffer, 0 fails the next check.
    if (bytesPerRow == 0 && !data)
        bytesPerRow = width * 4;
    // cairo needs rows that are a multiple of 4 bytes long. The upper bound of 4 * 32767 = 131068
    // also keeps the row length within the int that it is cast to below.
    if (bytesPerRow < width * 4 || bytesPerRow % 4 != 0 || bytesPerRow > 4 * kMaxBitmapSide)
        return nullptr;
    unsigned char* own = nullptr;
    if (!data) {
        // Zeroed memory makes a new bitmap start fully transparent; cairo does not clear a buffer
        // that it is handed.
        own = static_cast<unsigned char*>(std::calloc(height, bytesPerRow));
        if (!own)
            return nullptr;
        data = own;
    }
    cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(data), CAIRO_FORMAT_ARGB32,
                                                             int(width), int(height), int(bytesPerRow));
    CGContextRef c = CGContextCreateForSurface(s);
    // The context holds its own reference by now, so the one from creation is dropped on both
    // paths; when no context was made, this frees the surface.
    cairo_surface_destroy(s);
    if (!c) {
        std::free(own);
        return nullptr;
    }
    // From here the context owns the buffer and CGContextRelease frees it. For pixels the caller
    // supplied this stores null, so they are left alone.
    c->ownData = own;
    return c;
}

void* CGBitmapContextGetData(CGContextRef c)
{
    if (!c)
        return nullptr;
    cairo_surface_flush(c->bitmap);
    return cairo_image_surface_get_data(c->bitmap);
}

size_t CGBitmapContextGetWidth(CGContextRef c) { return c ? size_t(cairo_image_surface_get_width(c->bitmap)) : 0; }
size_t CGBitmapContextGetHeight(CGContextRef c) { return c ? size_t(cairo_image_surface_get_height(c->bitmap)) : 0; }
size_t CGBitmapContextGetBytesPerRow(CGContextRef c)
{
    return c ? size_t(cairo_image_surface_get_stride(c->bitmap)) : 0;
}

// A new ARGB32 surface holding a copy of src (any image format), or null.
static cairo_surface_t* CopyToArgb(cairo_surface_t* src)
{
    const int w = cairo_image_surface_get_width(src);
    const int h = cairo_image_surface_get_height(src);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_t* cr = cairo_create(copy);
    // SOURCE replaces the pixels, alpha included, instead of blending them over the empty surface;
    // a source without alpha comes out opaque.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return copy;
}

CGImageRef CGBitmapContextCreateImage(CGContextRef c)
{
    if (!c)
        return nullptr;
    cairo_surface_flush(c->bitmap);
    // The image gets a copy, so later drawing in the context does not change it and it may outlive
    // the context's pixel buffer.
    cairo_surface_t* copy = CopyToArgb(c->bitmap);
    if (!copy)
        return nullptr;
    CGImageRef image = CGImageCreateForSurface(copy);
    cairo_surface_destroy(copy);
    return image;
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() { return new (std::nothrow) CGColorSpace; }

void CGColorSpaceRelease(CGColorSpaceRef space)
{
    if (space && --space->refs == 0)
        delete space;
}

OSErr CMGetSystemProfile(CMProfileRef* profile)
{
    // One static object serves every caller, which is why the profile needs no release; only its
    // address is of use.
    static OpaqueCMProfileRef system;
    if (!profile)
        return paramErr;
    *profile = &system;
    return noErr;
}

CGColorSpaceRef CGColorSpaceCreateWithPlatformColorSpace(const void* reference)
{
    return reference ? CGColorSpaceCreateDeviceRGB() : nullptr;
}

CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url)
{
    UInt8 path[4096];
    if (!url || !CFURLGetFileSystemRepresentation(url, true, path, sizeof path))
        return nullptr;
    FILE* f = std::fopen(reinterpret_cast<const char*>(path), "rb");
    if (!f)
        return nullptr;
    auto* p = new (std::nothrow) CGDataProvider;
    bool ok = p != nullptr;
    unsigned char chunk[65536];
    while (ok) {
        // A count of 0 means either the end of the file or a read error; the ferror test after the
        // loop tells them apart, so a file that was only partly read is not returned.
        const size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n == 0)
            break;
        // Tested before the chunk is added, so the buffer never holds more than the limit: a file
        // of exactly 256 MiB is accepted and one byte more is refused.
        if (p->bytes.size() + n > size_t(kMaxProviderBytes)) {
            ok = false;
            break;
        }
        p->bytes.insert(p->bytes.end(), chunk, chunk + n);
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        delete p;
        return nullptr;
    }
    return p;
}

void CGDataProviderRelease(CGDataProviderRef provider) { delete provider; }

namespace {

// The read position in a provider's bytes, which it borrows, so the provider must live until
// decoding ends. at never passes the end.
struct PngReader {
    const std::vector<unsigned char>* bytes;
    size_t at;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length)
{
    auto* r = static_cast<PngReader*>(closure);
    // cairo wants exactly length bytes, so a short remainder is an error and not a partial read.
    // As at never exceeds the size, the subtraction cannot wrap.
    if (r->bytes->size() - r->at < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// Decoded skin sheets kept in the user's cache folder, so a later start reads
// their pixels instead of decoding the PNG again (the skin sheets took some
// 50 ms of each start). A cache file is named after the PNG's bytes (their
// 64-bit FNV-1a hash and their count) and holds a header and the ARGB32 rows
// as cairo lays them out: an edited image has other bytes and so another
// file, and a file that does not match (another cairo's stride, a short
// file) is decoded again and written anew. Small images are decoded each
// time: their decoding costs less than the file. A read marks its file used
// (its time set to now), and a new file makes the folder drop the files used
// longest ago while it holds more than kCacheFolderBytes: images that changed
// or are no longer loaded do not pile up (the factory skin's are some 9 MB).
constexpr int kMinCachedPixels = 256 * 256;
constexpr uint64_t kCacheFolderBytes = 64ull << 20;
// Compared whole when a file is read; a file that starts otherwise counts as not cached. A change
// to the header or the row layout needs a different value here, or files in the old layout would
// be taken for current ones.
constexpr char kCacheMagic[8] = {'C', 'V', 'P', 'X', 'L', 'S', '0', '1'};

// Written and read as raw memory in host byte order. The fields add up to 32 bytes without
// padding, and the pixel rows follow directly; reserved is written as 0 and not checked.
struct CacheHeader {
    char magic[8];
    uint64_t bytes;  // the PNG's size
    int32_t width, height, stride, reserved;
};

// The pixel count the PNG's header gives (its first chunk, IHDR), 0 without one.
int64_t PngPixels(const std::vector<unsigned char>& png)
{
    // 24 bytes cover the 8-byte signature, the chunk's length at 8, its type at 12, and the width
    // and height at 16 and 20.
    if (png.size() < 24 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return 0;
    const auto word = [&png](size_t at) {
        // PNG numbers are big-endian: the bytes 0, 0, 1, 0 give 256. Each byte is widened before
        // its shift, so a high first byte does not turn the result negative.
        return int64_t(png[at]) << 24 | int64_t(png[at + 1]) << 16 | int64_t(png[at + 2]) << 8 | int64_t(png[at + 3]);
    };
    return word(16) * word(20);
}

// Empty for a small image or without a cache folder.
std::string PixelCachePath(const std::vector<unsigned char>& png)
{
    // 256 x 256 gives 65536 and is cached, 255 x 256 gives 65280 and is not. Bytes without a PNG
    // header count 0 pixels and so leave no trace in the cache either.
    if (PngPixels(png) < kMinCachedPixels)
        return std::string();
    std::string folder;
    // Only an absolute path is accepted. A relative or empty value is passed over in favour of
    // .cache in the home folder, so the cache never depends on the working directory.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        folder = cache;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        folder = std::string(home) + "/.cache";
    else
        return std::string();
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char b : png)
        hash = (hash ^ b) * 0x100000001b3ull;
    char name[64];
    // The longest name takes 43 characters: a slash, 16 hash digits, a dash, up to 20 digits of
    // the count and the ending. It therefore fits the buffer.
    std::snprintf(name, sizeof name, "/%016llx-%zu.argb", static_cast<unsigned long long>(hash), png.size());
    return folder + "/Kytmark Systems/Pixels" + name;
}

bool ReadFully(int fd, void* data, size_t size)
{
    auto* at = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, at, size);
        // read may return less than asked, so the loop goes on from where it stopped. The end of
        // the file and an error both fail, and the caller then decodes the PNG instead.
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteFully(int fd, const void* data, size_t size)
{
    const auto* at = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, at, size);
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

// The cached pixels of these PNG bytes, or null.
cairo_surface_t* ReadCachedPixels(const std::string& path, size_t pngBytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    cairo_surface_t* surface = nullptr;
    CacheHeader h{};
    // The header is checked in full before its numbers are used to allocate or to size the read.
    // The stride must be the one this cairo would choose, as the rows are read straight into its
    // surface.
    if (ReadFully(fd, &h, sizeof h) && std::memcmp(h.magic, kCacheMagic, sizeof h.magic) == 0 &&
        h.bytes == pngBytes && h.width > 0 && h.height > 0 && size_t(h.width) <= kMaxBitmapSide &&
        size_t(h.height) <= kMaxBitmapSide &&
        h.stride == cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, h.width)) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, h.width, h.height);
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || !data ||
            cairo_image_surface_get_stride(surface) != h.stride ||
            !ReadFully(fd, data, size_t(h.stride) * size_t(h.height))) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        } else {
            // The pixels were written behind cairo's back; this tells it to drop whatever it had
            // remembered about them.
            cairo_surface_mark_dirty(surface);
            // Null times mean now. This is what makes the modification time a time of last use for
            // TrimPixelCache; a failure affects only the order of removal, so it is ignored.
            futimens(fd, nullptr);
        }
    }
    close(fd);
    return surface;
}

// Removes the files of the cache folder used longest ago (oldest time first)
// until what is left fits kCacheFolderBytes; the file just written stays.
void TrimPixelCache(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash), kept = path.substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    struct Entry {
        std::string name;
        timespec used;
        uint64_t bytes;
    };
    std::vector<Entry> entries;
    uint64_t total = 0;
    while (const dirent* e = readdir(dir)) {
        struct stat st{};
        // Passes over the folder's own dot entries and hidden files, and anything that is not a
        // regular file; a symbolic link is judged as itself and not followed.
        if (e->d_name[0] == '.' || fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        // The new file counts towards the total but is not a candidate for removal. If it alone
        // exceeded the limit, the others would go and it would stay.
        total += uint64_t(st.st_size);
        if (kept != e->d_name)
            entries.push_back({e->d_name, st.st_mtim, uint64_t(st.st_size)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec : a.used.tv_nsec < b.used.tv_nsec;
    });
    // With 70 MiB in the folder and the oldest files at 4 and 5 MiB, the first removal leaves 66
    // and the second 61, where it stops. A file that cannot be removed stays in the total, so the
    // next one is tried.
    for (size_t i = 0; i < entries.size() && total > kCacheFolderBytes; ++i)
        if (unlinkat(dirfd(dir), entries[i].name.c_str(), 0) == 0)
            total -= entries[i].bytes;
    closedir(dir);
}

// Best effort: a folder or file that cannot be written leaves no cache. The
// file is written under a name of this process's own and renamed into place,
// so another program reading it never meets half a file.
void WriteCachedPixels(const std::string& path, size_t pngBytes, cairo_surface_t* surface)
{
    // Makes each parent folder in turn, from the top down; the search starts at 1 to skip the
    // root's slash. Errors are ignored, since most folders exist already and a missing one makes
    // the open below fail.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    // The temporary file is in the same folder as the final one, because rename replaces a file in
    // one step only within a file system.
    const std::string part = path + "." + std::to_string(getpid());
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    cairo_surface_flush(surface);
    CacheHeader h{};
    std::memcpy(h.magic, kCacheMagic, sizeof h.magic);
    h.bytes = pngBytes;
    h.width = cairo_image_surface_get_width(surface);
    h.height = cairo_image_surface_get_height(surface);
    h.stride = cairo_image_surface_get_stride(surface);
    const bool ok = WriteFully(fd, &h, sizeof h) &&
                    WriteFully(fd, cairo_image_surface_get_data(surface), size_t(h.stride) * size_t(h.height));
    // close comes first so that the descriptor is closed even after a failed write, and because it
    // can itself report one. Only a complete file is renamed; otherwise the partial one is
    // removed.
    if (close(fd) != 0 || !ok || rename(part.c_str(), path.c_str()) != 0)
        unlink(part.c_str());
    else
        TrimPixelCache(path);
}

}  // namespace

CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat*, bool, CGColorRenderingIntent)
{
    if (!source)
        return nullptr;
    // An empty path switches off both the lookup here and the writing further down.
    const std::string cachePath = PixelCachePath(source->bytes);
    if (!cachePath.empty()) {
        if (cairo_surface_t* cached = ReadCachedPixels(cachePath, source->bytes.size())) {
            CGImageRef image = CGImageCreateForSurface(cached);
            cairo_surface_destroy(cached);
            return image;
        }
    }
    PngReader reader{&source->bytes, 0};
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(png) <= 0 ||
        cairo_image_surface_get_height(png) <= 0) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    cairo_surface_t* argb = png;
    // cairo loads a PNG without alpha in another format. Converting it gives every image the same
    // layout, which the cache file relies on too.
    if (cairo_image_surface_get_format(png) != CAIRO_FORMAT_ARGB32) {
        argb = CopyToArgb(png);
        // Dropped before the copy is checked, so the decoded surface is freed whether or not the
        // copy succeeded.
        cairo_surface_destroy(png);
        if (!argb)
            return nullptr;
    }
    // Whether the cache could be written has no effect on the image returned.
    if (!cachePath.empty())
        WriteCachedPixels(cachePath, source->bytes.size(), argb);
    CGImageRef image = CGImageCreateForSurface(argb);
    cairo_surface_destroy(argb);
    return image;
}

size_t CGImageGetWidth(CGImageRef image)
{
    return image ? size_t(cairo_image_surface_get_width(image->surface)) : 0;
}

size_t CGImageGetHeight(CGImageRef image)
{
    return image ? size_t(cairo_image_surface_get_height(image->surface)) : 0;
}

CGImageRef CGImageRetain(CGImageRef image)
{
    if (image)
        ++image->refs;
    return image;
}

void CGImageRelease(CGImageRef image)
{
    if (!image || --image->refs > 0)
        return;
    cairo_surface_destroy(image->surface);
    delete image;
}

bool CGImageWritePNG(CGImageRef image, const char* path)
{
    return image && path && cairo_surface_write_to_png(image->surface, path) == CAIRO_STATUS_SUCCESS;
}

bool CGBitmapContextWritePNG(CGContextRef c, const char* path)
{
    if (!c || !path)
        return false;
    cairo_surface_flush(c->bitmap);
    return cairo_surface_write_to_png(c->bitmap, path) == CAIRO_STATUS_SUCCESS;
}
