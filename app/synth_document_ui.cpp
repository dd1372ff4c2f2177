/*
 * Holds the links a document's interface works with and passes two questions on to the document.
 * Initialize takes over the parameter-set interface, which Detach deletes, or else the destructor.
 */
#include "app/synth_document_ui.h"

#include "database/plx_db.h"
#include "app/plx_parameter_set.h"
#include "app/synth_document.h"

SynthDocumentUi::SynthDocumentUi() : KytCommandHandler(nullptr) {}

SynthDocumentUi::~SynthDocumentUi() { delete parameterSetUi; }

bool SynthDocumentUi::Initialize(Plx* app, PlxDb* db, KytCommandHandler* parent, SynthDocument* doc,
                                 PlxParameterSetUI* ui)
{
    application = app;
    database = db;
    parentHandler = parent;
    document = doc;
    parameterSetUi = ui;
    return true;
}

void SynthDocumentUi::Detach()
{
    delete parameterSetUi;
    // Null here makes the destructor's delete, or a second Detach, do nothing.
    parameterSetUi = nullptr;
}

bool SynthDocumentUi::IsReusable() { return document && document->IsReusable(); }

bool SynthDocumentUi::IsEmpty() { return !document || document->IsEmpty(); }
