// The edit-info dialog ("9000 Edit Info"): the author, copyright note and
// comment of an instrument, sub-patch, preset or MIDI link map, its creation
// and modification dates, and whether it is the default of its kind. The
// request record EditInfoModel reads the item when it is made and writes the
// changed texts back in Apply. UI thread only.
#pragma once
#include "database/kyt_db_table.h"
#include "database/plx_db_tree.h"
#include "toolkit/kyt_carbon_dialog.h"

#include <ctime>
#include <string>

class KytWindow;
class PlxDb;

class EditInfoModel {
public:
    using NodeRef = TKytRowRef<PlxDbTree>;

    // Reads the node's name and, for types 7 and 10 (Patch), 9 (Preset) and
    // 12 (MidiLink), the item row's texts and dates.
    EditInfoModel(KytWindow* owner, PlxDb* db, const NodeRef& row);

    // Shows the dialog; true once it was shown (after OK and Cancel alike).
    bool Edit();
    // The first instrument node met walking up from node (node itself
    // included), or null.
    static NodeRef FindInstrument(const NodeRef& node);
    // A preset or map inside an instrument; an instrument when the registry
    // does not use performances.
    bool CanBeDefault() const;
    // "Default_Instrument" for an instrument; the enclosing instrument's
    // default preset or map otherwise. False when the item cannot be a
    // default or the instrument's row cannot be read.
    bool IsDefault() const;
    // Writes the texts that differ from the ones read (comment, author,
    // copyright), the default first for an instrument and last otherwise.
    bool Apply(const std::string& newAuthor, const std::string& newCopyright, const std::string& newComment,
               bool makeDefault);

    // A stored local date as the user's LC_TIME locale writes it ("%-d %B %Y
    // %X"); "" for an unset date (year field 0).
    static std::string FormatDate(const struct tm& date);

    KytWindow* owner;
    NodeRef row;
    PlxDb* db;
    std::string name;
    std::string author;
    std::string copyright;
    std::string comment;
    struct tm created = {};
    struct tm modified = {};
};

class DialogEditInfo {
public:
    // Without the shared bundle it stays uninitialised and reports nothing.
    DialogEditInfo(KytWindow* owner, EditInfoModel* model);
    bool Run();
    KytWindow* GetOwner() const { return owner; }

private:
    void Fill();

    KytWindow* owner;
    EditInfoModel* model;
    KytCarbonDialog dialog;
    KytCarbonControl label1;
    KytCarbonControl label2;
    KytCarbonControl authorField;
    KytCarbonControl copyrightField;
    KytCarbonControl createdText;
    KytCarbonControl modifiedText;
    KytCarbonControl commentField;
    KytCarbonControl defaultBox;
    bool initialised = false;
};
