// Reference-counted sources of one text value. The path-variable registry
// keeps one per variable and asks it for the folder whenever a stored path is
// expanded or abbreviated; KytStdStringDataProxy simply holds its string.
#pragma once
#include <string>

class KytStringDataProxy {
public:
    KytStringDataProxy() = default;
    KytStringDataProxy(const KytStringDataProxy&) = delete;
    KytStringDataProxy& operator=(const KytStringDataProxy&) = delete;
    virtual ~KytStringDataProxy() = default;

    // Writes the current value into out; false when there is none to give.
    virtual bool GetString(std::string& out) = 0;
    // Stores a new value; false when the proxy cannot take one.
    virtual bool SetString(const std::string& value) = 0;
    // The value GetString fills into an empty string (its answer is ignored).
    virtual std::string GetValue();

    // Counting, for KytStringDataProxyRef. UI thread.
    void Retain() { ++refCount; }
    // Drops one count; deletes the proxy when the count falls to 0 or was 0 already.
    void Release();
    int GetRefCount() const { return refCount; }

private:
    int refCount = 0;  // 0 for a new proxy
};

// A proxy holding one fixed string.
class KytStdStringDataProxy : public KytStringDataProxy {
public:
    KytStdStringDataProxy() = default;
    explicit KytStdStringDataProxy(std::string v) : value(std::move(v)) {}
    bool GetString(std::string& out) override { out = value; return true; }
    bool SetString(const std::string& v) override { value = v; return true; }
    std::string GetValue() override { return value; }

private:
    std::string value;
};

// The counted reference through which proxies are held; null is allowed.
class KytStringDataProxyRef {
public:
    KytStringDataProxyRef() = default;
    // Takes a reference to proxy (counts it).
    explicit KytStringDataProxyRef(KytStringDataProxy* proxy) { Assign(proxy); }
    KytStringDataProxyRef(const KytStringDataProxyRef& other) { Assign(other.proxy); }
    KytStringDataProxyRef(KytStringDataProxyRef&& other) noexcept : proxy(other.proxy) { other.proxy = nullptr; }
    KytStringDataProxyRef& operator=(const KytStringDataProxyRef& other)
    {
        if (this != &other) {
            KytStringDataProxy* p = other.proxy;
            if (p)
                p->Retain();  // before releasing ours, in case both name the same proxy
            Reset();
            proxy = p;
        }
        return *this;
    }
    KytStringDataProxyRef& operator=(KytStringDataProxy* p)
    {
        if (p)
            p->Retain();
        Reset();
        proxy = p;
        return *this;
    }
    ~KytStringDataProxyRef() { Reset(); }

    void Reset()
    {
        if (proxy) {
            KytStringDataProxy* p = proxy;
            proxy = nullptr;
            p->Release();
        }
    }
    KytStringDataProxy* Get() const { return proxy; }
    KytStringDataProxy* operator->() const { return proxy; }
    explicit operator bool() const { return proxy != nullptr; }

private:
    void Assign(KytStringDataProxy* p)
    {
        proxy = p;
        if (p)
            p->Retain();
    }
    KytStringDataProxy* proxy = nullptr;
};
