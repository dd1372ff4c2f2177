// The document's side of the builder frame: its instrument-modified flag.
// The instrument document implements it, so the builder never depends on the
// document. UI thread.
#pragma once

class BuilderDocument {
public:
    virtual ~BuilderDocument() = default;
    virtual bool IsInstrumentModified() const = 0;
    virtual void SetInstrumentModified(bool modified) = 0;
};

