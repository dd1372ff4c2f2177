// Rows, tables and their SQL: the generic half of the row template family.
#include "database/kyt_db_table.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "framework/kyt_report.h"

// --- query sinks --------------------------------------------------------------

// Reads result rows into an accumulator (GetRowsCallback) or sorts them into
// live held rows and plain ids for a deletion (DeleteRowsCallback). The key
// column and the descriptors are found once per statement, by name.
class KytDbRowsCallback : public KytDbCallback {
public:
    // A null out selects the deletion mode, in which limit plays no part; table and out are
    // borrowed and must outlive the query.
    KytDbRowsCallback(KytDbTable* table, KytRowAccumulator* out, int32_t limit)
        : table(table), out(out), limit(limit)
    {
    }

    bool OnRow(int32_t count, char** values, char** names) override
    {
        // The names are mapped at the first row, so an empty result never touches the table's
        // remembered mapping.
        if (!mapped)
            Map(count, names);
        // The count is the accumulator's own, so rows it held before the query count against the
        // limit too.
        if (out && out->Count() >= limit)
            return true;  // beyond the limit of a single-row query: ignored
        // A result without the key column leaves the id at 0.
        int32_t id = 0;
        if (keyIndex >= 0)
            KytDbIntFromSql(values[keyIndex], id);
        KytDbRow* row = table->CachedRow(id);
        if (!out) {
            // A row held only by messages awaiting the commit leaves SQL now.
            if (row && !row->deleted && row->refCount > row->pendingHolds)
                liveRows.push_back(row);
            else
                ids.push_back(id);
            return true;
        }
        if (table->HidesRow(row))
            return true;
        out->Add(table, id, row);
        // The key column and columns unknown to the table have a null descriptor and are skipped.
        // The others are read into row even when it came from the cache, whereas GetRow hands out
        // a cached row without reading SQL.
        for (int32_t i = 0; i < count; ++i)
            if (descriptors[size_t(i)])
                descriptors[size_t(i)]->FromSql(row, values[i]);
        return true;
    }

    // Both lists are filled only for a deletion. DeleteSelected works through them after its
    // SELECT has ended, so no row is deleted while the statement that found it is still stepping.
    std::vector<KytDbRow*> liveRows;
    std::vector<int32_t> ids;

private:
    void Map(int32_t count, char** names)
    {
        mapped = true;
        // Up to 32 columns use the inline array; with 33 the vector takes over. Either way
        // MapResult fills the first count places before OnRow reads them, which is why the inline
        // array starts uninitialised.
        if (size_t(count) > kInlineColumns) {
            moreDescriptors.resize(size_t(count));
            descriptors = moreDescriptors.data();
        }
        table->MapResult(count, names, keyIndex, descriptors);
    }

    // Every library table has fewer columns: no query allocates for them.
    static constexpr size_t kInlineColumns = 32;
    KytDbTable* table;
    KytRowAccumulator* out;  // null for a deletion
    int32_t limit;
    bool mapped = false;
    int32_t keyIndex = -1;
    KytDbColumn* inlineDescriptors[kInlineColumns];
    std::vector<KytDbColumn*> moreDescriptors;
    // Points into this object itself by default, so a copied sink would read the array of its
    // source.
    KytDbColumn** descriptors = inlineDescriptors;
};

namespace {

// The first column of the last row as an integer (0 for none).
class CountRowsCallback : public KytDbCallback {
public:
    bool OnRow(int32_t count, char** values, char**) override
    {
        // NULL and a count outside the 32-bit range both read as 0.
        if (count > 0)
            KytDbIntFromSql(values[0], result);
        return true;
    }
    int32_t result = 0;
};

}  // namespace

// --- KytDbRowCache ------------------------------------------------------------

KytDbRow* KytDbRowCache::Find(int32_t id) const
{
    // With nothing stored the slot vector may still be empty, and slots.size() - 1 would then wrap
    // round to a huge mask.
    if (used == 0)
        return nullptr;
    // Linear probing: the slot count is a power of two, so the mask wraps the index, with 16 slots
    // from 15 to 0. Insert keeps at least half of the slots free, so the walk reaches a gap and
    // ends even for an unknown id.
    for (size_t i = Home(id);; i = (i + 1) & (slots.size() - 1)) {
        const Slot& slot = slots[i];
        if (!slot.row)
            return nullptr;
        if (slot.id == id)
            return slot.row;
    }
}

// The first row stored under an id stays: a second one is refused with false. The row must not be
// null, since a null row marks a free slot.
bool KytDbRowCache::Insert(int32_t id, KytDbRow* row)
{
    // Grows before the table would be more than half full. An empty table gives 2 > 0 and gets its
    // first 16 slots; eight entries fit there (16 > 16 is false), and the ninth gives 18 > 16 and
    // doubles it.
    if ((used + 1) * 2 > slots.size())
        Grow();
    size_t i = Home(id);
    for (; slots[i].row; i = (i + 1) & (slots.size() - 1))
        if (slots[i].id == id)
            return false;
    slots[i] = {id, row};
    ++used;
    return true;
}

void KytDbRowCache::Erase(int32_t id)
{
    if (used == 0)
        return;
    const size_t mask = slots.size() - 1;
    size_t hole = Home(id);
    // Stops at the entry or at the first gap; a gap means the id is not stored and nothing
    // changes.
    while (slots[hole].row && slots[hole].id != id)
        hole = (hole + 1) & mask;
    if (!slots[hole].row)
        return;
    // Entries after the hole that would be cut from their home by it move
    // back into it, so every look-up still meets its entry before a gap.
    for (size_t next = (hole + 1) & mask; slots[next].row; next = (next + 1) & mask) {
        const size_t home = Home(slots[next].id);
        // An entry stays if its home lies after the hole and up to its own slot, counted round the
        // end. With hole 3 and next 5, home 4 stays and home 3 moves. With 16 slots, hole 14 and
        // next 1, homes 15, 0 and 1 stay and home 14 moves.
        const bool stays = hole < next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (stays)
            continue;
        slots[hole] = slots[next];
        hole = next;
    }
    // Each move makes the entry's former slot the new hole, so just the last one is left to clear.
    slots[hole] = Slot{};
    --used;
}

void KytDbRowCache::Grow()
{
    // Despite its name, old is built as the new, larger table; the swap then leaves the former
    // entries in it and the empty slots in place.
    std::vector<Slot> old(slots.empty() ? 16 : slots.size() * 2);
    old.swap(slots);
    // The size is a power of two, so countr_zero is its logarithm: 16 slots give a shift of 28, 32
    // slots one of 27.
    shift = 32 - std::countr_zero(slots.size());
    // Insert counts the entries again. They fill at most a quarter of the doubled table, so it
    // does not call Grow from within this loop.
    used = 0;
    for (const Slot& slot : old)
        if (slot.row)
            Insert(slot.id, slot.row);
}

// --- KytDbRow -----------------------------------------------------------------

KytDbRow::KytDbRow(KytDbTable* table) : table(table), id(0) {}

// If another row object already holds this id in the cache, that one keeps its place and this row
// stays uncached.
KytDbRow::KytDbRow(KytDbTable* table, int32_t id) : table(table), id(id)
{
    table->CacheRow(this);
}

KytDbRow::~KytDbRow()
{
    // Must come before the deletion below: DeleteRowNow looks the id up in the cache and must not
    // find this half-destroyed row.
    table->UncacheRow(this);
    // SQL is touched just for a row marked deleted that is still in the table; id 0 means the row
    // never got an id from there.
    if (!deleted || deletedInSql || id == 0)
        return;
    // An exception leaving a destructor would end the program, so a failure is reported instead;
    // the transaction has then rolled back and the row is still in the table.
    try {
        KytDbTransaction transaction(*table->GetDb());  // the row and what its hook deletes, whole
        table->DeleteRowNow(id);
        transaction.Commit();
    } catch (const std::exception& e) {
        KytReportError(nullptr, __FILE__, __LINE__, "The library could not delete row %d of %s: %s", int(id),
                       table->GetTableName(), e.what());
    }
}

// With no references the object is gone when this returns, so the caller must not use it again.
// Otherwise the destructor does the SQL deletion later.
void KytDbRow::Delete()
{
    deleted = true;
    if (refCount == 0)
        delete this;
}

// Takes back a deletion that is still just a mark. deletedInSql is left alone, so a row already
// gone from SQL does not come back.
void KytDbRow::Undelete()
{
    deleted = false;
}

void KytDbRow::UpdateColumns1(const char* c1)
{
    table->UpdateColumns1(this, c1);
}

void KytDbRow::UpdateColumns2(const char* c1, const char* c2)
{
    table->UpdateColumns2(this, c1, c2);
}

// --- KytDbTable ---------------------------------------------------------------

KytDbTable::KytDbTable(KytDb* db, const char* tableName, const char* keyColumn)
    : db(db), tableName(tableName), keyColumn(keyColumn)
{
}

KytDbTable::~KytDbTable() = default;

void KytDbTable::AddColumn(KytDbColumn* column)
{
    columns[column->name] = column;
    // A remembered result may hold null for the column just added; forgetting it makes MapResult
    // look the names up again.
    resultNames.clear();
    resultDescriptors.clear();
    resultKeyIndex = -1;
}

KytDbColumn* KytDbTable::FindColumn(const char* name) const
{
    const auto it = columns.find(name);
    return it == columns.end() ? nullptr : it->second;
}

// Remembers the columns of the last result, so a run of look-ups with the same columns costs name
// comparisons instead of map searches. The caller provides room for count descriptors.
void KytDbTable::MapResult(int32_t count, char** names, int32_t& keyIndex, KytDbColumn** descriptors)
{
    bool same = resultNames.size() == size_t(count);
    for (int32_t i = 0; same && i < count; ++i)
        same = resultNames[size_t(i)] == names[i];
    if (!same) {
        resultNames.assign(names, names + count);
        resultDescriptors.assign(size_t(count), nullptr);
        resultKeyIndex = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (std::strcmp(names[i], keyColumn) == 0)
                resultKeyIndex = i;
            else
                resultDescriptors[size_t(i)] = FindColumn(names[i]);  // unknown columns are ignored
        }
    }
    keyIndex = resultKeyIndex;
    // The caller gets a copy, so a later result with other columns can replace the remembered one
    // while the caller is still reading rows.
    std::copy(resultDescriptors.begin(), resultDescriptors.end(), descriptors);
}

void KytDbTable::CacheRow(KytDbRow* row)
{
    if (rowCache.Insert(row->id, row))
        row->cached = true;
}

void KytDbTable::UncacheRow(KytDbRow* row)
{
    if (!row->cached)
        return;
    // The entry is erased only if it is this very object, never another row's under the same id.
    if (rowCache.Find(row->id) == row)
        rowCache.Erase(row->id);
    row->cached = false;
}

KytDbRow* KytDbTable::CachedRow(int32_t id) const
{
    return rowCache.Find(id);
}

bool KytDbTable::Exists()
{
    return db->TableExists(tableName);
}

// column and valueText enter the SQL as they stand, so valueText must be a finished literal: for
// the text it's, the 'it''s' that KytDbStringToSql writes.
int32_t KytDbTable::CountRowsWhereEquals(const char* column, const char* valueText)
{
    CountRowsCallback sink;
    db->Query(&sink, "SELECT COUNT(*) FROM %s WHERE %s = %s;", tableName, column, valueText);
    return sink.result;
}

int32_t KytDbTable::CountRowsWhere(const char* condition)
{
    CountRowsCallback sink;
    // The condition is an argument and not part of the format, so a % in it, as in a LIKE pattern,
    // stays plain text.
    db->Query(&sink, "SELECT COUNT(*) FROM %s WHERE %s;", tableName, condition);
    return sink.result;
}

bool KytDbTable::GetRowWhereEquals(const char* column, const char* valueText, KytRowAccumulator& out)
{
    KytDbRowsCallback sink(this, &out, 1);
    db->Query(&sink, "SELECT * FROM %s WHERE %s = %s LIMIT 1;", tableName, column, valueText);
    return out.Count() != 0;
}

void KytDbTable::GetRowsWhereEquals(const char* column, const char* valueText, KytRowAccumulator& out)
{
    KytDbRowsCallback sink(this, &out, INT32_MAX);
    db->Query(&sink, "SELECT * FROM %s WHERE %s = %s;", tableName, column, valueText);
}

bool KytDbTable::GetRow(int32_t id, KytRowAccumulator& out)
{
    // A live cached row is answered without any SQL. One marked deleted falls through to the
    // query, where HidesRow decides.
    if (KytDbRow* row = CachedRow(id); row && !row->deleted) {
        out.Add(this, id, row);
        return true;
    }
    KytDbRowsCallback sink(this, &out, 1);
    selectText.assign("SELECT * FROM ").append(tableName).append(" WHERE ").append(keyColumn).append(" = ? LIMIT ?;");
    db->QueryBound(&sink, selectText, {id, 1});
    return out.Count() != 0;
}

// The condition holds one ? for each value in params, in the same order. Texts are passed on by
// pointer and must live until this returns.
void KytDbTable::QuerySelect(KytDbCallback* sink, const char* what, const char* condition,
                             std::initializer_list<KytDbParam> params, bool single)
{
    // A single row's LIMIT is a parameter too, as in the shape of the same
    // look-up written as text: one statement and one plan for both.
    selectText.assign("SELECT ").append(what).append(" FROM ").append(tableName).append(" WHERE ").append(condition);
    selectText.append(single ? " LIMIT ?;" : ";");
    constexpr size_t kMostParams = 8;
    KytDbParam all[kMostParams + 1];
    // Checked before the copy: the array has nine places, eight for values and the last for the
    // LIMIT.
    if (params.size() > kMostParams)
        throw std::logic_error("too many values for one look-up");
    std::copy(params.begin(), params.end(), all);
    // Written in either case, but counted in the next line just for a single row.
    all[params.size()] = KytDbParam(1);
    db->QueryBound(sink, selectText, all, params.size() + (single ? 1 : 0));
}

int32_t KytDbTable::CountRowsWhereBound(const char* condition, std::initializer_list<KytDbParam> params)
{
    CountRowsCallback sink;
    QuerySelect(&sink, "COUNT(*)", condition, params, false);
    return sink.result;
}

bool KytDbTable::GetRowWhereBound(const char* condition, std::initializer_list<KytDbParam> params,
                                  KytRowAccumulator& out)
{
    KytDbRowsCallback sink(this, &out, 1);
    QuerySelect(&sink, "*", condition, params, true);
    return out.Count() != 0;
}

// Reads the key column alone and builds no row object. No match and a hidden row both give
// nullopt.
std::optional<int32_t> KytDbTable::GetIdWhereBound(const char* condition, std::initializer_list<KytDbParam> params)
{
    class FirstKey : public KytDbCallback {
    public:
        bool OnRow(int32_t count, char** values, char**) override
        {
            // Set before the value is read, so a NULL key counts as found, with id 0.
            key.emplace(0);
            if (count > 0)
                KytDbIntFromSql(values[0], *key);
            return false;
        }
        std::optional<int32_t> key;
    } sink;
    QuerySelect(&sink, keyColumn, condition, params, true);
    if (sink.key && HidesRow(CachedRow(*sink.key)))
        return std::nullopt;
    return sink.key;
}

void KytDbTable::GetRowsWhereBound(const char* condition, std::initializer_list<KytDbParam> params,
                                   KytRowAccumulator& out)
{
    KytDbRowsCallback sink(this, &out, INT32_MAX);
    QuerySelect(&sink, "*", condition, params, false);
}

bool KytDbTable::GetRowWhere(const char* condition, KytRowAccumulator& out)
{
    KytDbRowsCallback sink(this, &out, 1);
    db->Query(&sink, "SELECT * FROM %s WHERE %s LIMIT 1;", tableName, condition);
    return out.Count() != 0;
}

void KytDbTable::GetRowsWhere(const char* condition, KytRowAccumulator& out)
{
    KytDbRowsCallback sink(this, &out, INT32_MAX);
    db->Query(&sink, "SELECT * FROM %s WHERE %s;", tableName, condition);
}

// Selects first instead of issuing one DELETE, because held rows must be marked and the others
// must each pass OnDeleteRow. The format takes the table name, then a and b as far as they are not
// null, so its %s count must match.
void KytDbTable::DeleteSelected(const char* format, const char* a, const char* b)
{
    KytDbTransaction transaction(*db);  // the rows and what their hooks delete, whole
    KytDbRowsCallback sink(this, nullptr, INT32_MAX);
    if (b)
        db->Query(&sink, format, tableName, a, b);
    else if (a)
        db->Query(&sink, format, tableName, a);
    else
        db->Query(&sink, format, tableName);
    // Held rows are only marked; they leave SQL with their last reference.
    for (KytDbRow* row : sink.liveRows)
        row->Delete();
    for (int32_t id : sink.ids)
        DeleteRowNow(id);
    transaction.Commit();
}

void KytDbTable::DeleteRow(int32_t id)
{
    // The longest id, -2147483648, needs 11 characters and the terminating zero.
    char key[16];
    std::snprintf(key, sizeof key, "%d", int(id));
    DeleteSelected("SELECT * FROM %s WHERE %s = %s;", keyColumn, key);
}

void KytDbTable::DeleteAllRows()
{
    DeleteSelected("SELECT * FROM %s;", nullptr, nullptr);
}

void KytDbTable::DeleteRowsWhereEquals(const char* column, const char* valueText)
{
    DeleteSelected("SELECT * FROM %s WHERE %s = %s;", column, valueText);
}

void KytDbTable::DeleteRowsWhere(const char* condition)
{
    DeleteSelected("SELECT * FROM %s WHERE %s;", condition, nullptr);
}

void KytDbTable::DeleteRowNow(int32_t id)
{
    // The hook runs while the row is still in SQL, so it can still read it. Both callers have a
    // transaction open, so an exception here undoes the hook's own changes too.
    OnDeleteRow(id);
    db->ExecuteFormat("DELETE FROM %s WHERE %s = %d;", tableName, keyColumn, int(id));
    // A held row marked deleted whose SQL row went now (a second deletion),
    // or a row only a waiting message holds, must not be deleted again at its
    // release, nor keep its id in the cache.
    if (KytDbRow* row = CachedRow(id); row && (row->deleted || row->refCount == row->pendingHolds)) {
        row->deleted = true;
        // Makes the destructor skip its own DELETE.
        row->deletedInSql = true;
        UncacheRow(row);
    }
}

void KytDbTable::OnDeleteRow(int32_t) {}

void KytDbTable::Update(KytDbRow* row, const char* const* names, int count)
{
    // Room for four names, the most that the UpdateColumns methods pass; a fifth needs a larger
    // array.
    KytDbColumn* found[4];
    // All names are resolved before any SQL is built, so an unknown column throws with nothing
    // written.
    for (int i = 0; i < count; ++i) {
        found[i] = FindColumn(names[i]);
        if (!found[i])
            throw std::logic_error(std::string("no column ") + names[i] + " in table " + tableName);
    }
    std::ostringstream sql;
    sql << "UPDATE " << tableName << " SET ";
    for (int i = 0; i < count; ++i) {
        if (i)
            sql << ", ";
        sql << found[i]->name << " = ";
        found[i]->ToSql(row, sql);
    }
    // An id that is not in the table matches no row: the statement then succeeds and changes
    // nothing.
    sql << " WHERE " << keyColumn << " = " << row->id << ';';
    db->Execute(sql.str().c_str());
}

void KytDbTable::UpdateColumns1(KytDbRow* row, const char* c1)
{
    const char* names[] = {c1};
    Update(row, names, 1);
}

void KytDbTable::UpdateColumns2(KytDbRow* row, const char* c1, const char* c2)
{
    const char* names[] = {c1, c2};
    Update(row, names, 2);
}

void KytDbTable::UpdateColumns3(KytDbRow* row, const char* c1, const char* c2, const char* c3)
{
    const char* names[] = {c1, c2, c3};
    Update(row, names, 3);
}

void KytDbTable::UpdateColumns4(KytDbRow* row, const char* c1, const char* c2, const char* c3, const char* c4)
{
    const char* names[] = {c1, c2, c3, c4};
    Update(row, names, 4);
}

// The row passed in just supplies the values and gets no id here; the stored row reaches the
// caller through out.
void KytDbTable::InsertRow(KytDbRow* row, KytRowAccumulator& out)
{
    std::ostringstream names, values;
    bool first = true;
    // Names and values are written in the same pass, which keeps the two lists in step whatever
    // the map's order.
    for (const auto& [name, column] : columns) {
        if (!first) {
            names << ", ";
            values << ", ";
        }
        first = false;
        names << name;
        column->ToSql(row, values);
    }
    std::string sql = "INSERT INTO ";
    sql += tableName;
    sql += " (";
    sql += names.str();
    sql += ") VALUES (";
    sql += values.str();
    sql += ");";
    KytDbTransaction transaction(*db);  // a row that cannot be read back is not kept
    db->Execute(sql.c_str());
    // Read straight after the INSERT, since a further insert on this connection would replace it.
    const int32_t id = db->GetLastInsertId();
    if (!GetRow(id, out))
        throw KytDbException::Format(SQLITE_NOTFOUND, "The row just added to %s (id %d) could not be read back.",
                                     tableName, int(id));
    transaction.Commit();
}
