// The generic table layer of the library: column descriptors, cached
// reference-counted rows, tables with their queries, and the typed template
// family whose tables announce every insertion, update and deletion by key.
// UI thread only.
//
// While any part of the system holds a row it is one shared object, kept in
// its table's row cache under its key; every query that returns the row
// refreshes that object. Deleting a held row only marks it; the SQL DELETE
// runs when the last reference goes.
#pragma once
#include <cstdint>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "database/kyt_db.h"
#include "framework/kyt_subject.h"

class KytDbRow;
class KytDbTable;

// Value text of the four plain kinds, chosen by overload; the column
// descriptors below call them. Library types add their own overloads beside their type.
inline void KytDbValueToSql(const std::string& v, std::ostream& out) { KytDbStringToSql(v, out); }
inline void KytDbValueToSql(int32_t v, std::ostream& out) { KytDbIntToSql(v, out); }
inline void KytDbValueToSql(bool v, std::ostream& out) { KytDbBoolToSql(v, out); }
inline void KytDbValueToSql(const struct tm& v, std::ostream& out) { KytDbDateToSql(v, out); }
inline void KytDbValueFromSql(const char* text, std::string& v) { KytDbStringFromSql(text, v); }
inline void KytDbValueFromSql(const char* text, int32_t& v) { KytDbIntFromSql(text, v); }
inline void KytDbValueFromSql(const char* text, bool& v) { KytDbBoolFromSql(text, v); }
inline void KytDbValueFromSql(const char* text, struct tm& v) { KytDbDateFromSql(text, v); }

// Describes one SQL column of a table. Descriptors are static objects; tables
// keep pointers to them.
class KytDbColumn {
public:
    explicit KytDbColumn(const char* name) : name(name) {}
    virtual ~KytDbColumn() = default;
    // Stores a result text (null for SQL NULL) into the row's field.
    virtual void FromSql(KytDbRow* row, const char* text) const = 0;
    // Writes the row's field as one SQL literal.
    virtual void ToSql(KytDbRow* row, std::ostream& out) const = 0;

    const char* const name;  // equal to the SQL column name
};

// The column that maps member `member` of row class T, of value kind V.
template <class T, class V>
class TKytDbColumn : public KytDbColumn {
public:
    constexpr TKytDbColumn(const char* name, V T::*member) : KytDbColumn(name), member(member) {}
    void FromSql(KytDbRow* row, const char* text) const override
    {
        KytDbValueFromSql(text, dynamic_cast<T&>(*row).*member);
    }
    void ToSql(KytDbRow* row, std::ostream& out) const override { KytDbValueToSql(dynamic_cast<T&>(*row).*member, out); }

private:
    V T::*member;
};

// Base of every library row.
class KytDbRow {
public:
    // An in-memory row to insert: id 0, never cached.
    explicit KytDbRow(KytDbTable* table);
    // A stored row, entered in the table's row cache under id (an entry
    // already there for id is left as it is).
    KytDbRow(KytDbTable* table, int32_t id);
    // Leaves the cache; a row marked deleted is deleted in SQL now (unless
    // SQL already deleted it). Errors are reported, never thrown.
    virtual ~KytDbRow();
    KytDbRow(const KytDbRow&) = delete;
    KytDbRow& operator=(const KytDbRow&) = delete;

    // Marks the row deleted; a row nobody holds is destroyed at once.
    virtual void Delete();
    // Clears the mark: the row stays in the library.
    virtual void Undelete();

    // Write these columns of the row from its current fields (one UPDATE).
    void UpdateColumns1(const char* c1);
    void UpdateColumns2(const char* c1, const char* c2);

    KytDbTable* table;
    int32_t id;
    int32_t refCount = 0;     // number of TKytRowRef holding the row
    int32_t pendingHolds = 0;  // of those, the ones held by messages waiting for a commit
    bool deleted = false;     // marked for deletion
    bool deletedInSql = false;  // its SQL row is gone already: the release deletes nothing
    bool cached = false;      // this object is the cache entry for id
};

// The one way the system holds a row; null means there is no such row.
template <class T>
class TKytRowRef {
public:
    TKytRowRef() = default;
    explicit TKytRowRef(T* r) : row(r) { Retain(); }
    TKytRowRef(const TKytRowRef& other) : row(other.row) { Retain(); }
    TKytRowRef(TKytRowRef&& other) noexcept : row(other.row) { other.row = nullptr; }
    ~TKytRowRef() { Release(); }
    TKytRowRef& operator=(const TKytRowRef& other)
    {
        Assign(other.row);
        return *this;
    }
    TKytRowRef& operator=(TKytRowRef&& other) noexcept
    {
        if (this != &other) {
            Release();
            row = other.row;
            other.row = nullptr;
        }
        return *this;
    }
    // Releases the old row and holds r (which may be null).
    void Assign(T* r)
    {
        if (r == row)
            return;
        T* old = row;
        row = r;
        Retain();
        if (old && --old->refCount == 0)
            delete old;
    }
    void Assign(const TKytRowRef& other) { Assign(other.row); }

    T* get() const { return row; }
    T* operator->() const { return row; }
    T& operator*() const { return *row; }
    explicit operator bool() const { return row != nullptr; }
    bool IsNull() const { return row == nullptr; }
    bool operator==(const TKytRowRef& other) const { return row == other.row; }

private:
    void Retain()
    {
        if (row)
            ++row->refCount;
    }
    void Release()
    {
        T* old = row;
        row = nullptr;
        if (old && --old->refCount == 0)
            delete old;
    }
    T* row = nullptr;
};

// A row named by a message that waits for the commit of its transaction.
// Such a hold does not keep a deletion in the same transaction from reaching
// SQL: the message shows the row as it was, the file no longer has it.
template <class T>
class TKytPendingRow {
public:
    explicit TKytPendingRow(TKytRowRef<T> r) : ref(std::move(r))
    {
        if (ref)
            ++ref->pendingHolds;
    }
    ~TKytPendingRow()
    {
        if (ref)
            --ref->pendingHolds;
    }
    TKytPendingRow(const TKytPendingRow&) = delete;
    TKytPendingRow& operator=(const TKytPendingRow&) = delete;
    TKytRowRef<T> ref;
};

// Collects the rows of a query.
class KytRowAccumulator {
public:
    virtual ~KytRowAccumulator() = default;
    virtual int32_t Count() const = 0;
    // row is the cached object or null; Add creates and caches the object
    // when it is null, and writes it back through row.
    virtual void Add(KytDbTable* table, int32_t id, KytDbRow*& row) = 0;
};

template <class T>
class TKytRowAccumulator : public KytRowAccumulator {
public:
    // Empties the caller's list first.
    TKytRowAccumulator(KytDbTable* table, std::list<TKytRowRef<T>>* list) : table(table), list(list) { list->clear(); }
    int32_t Count() const override { return int32_t(list->size()); }
    void Add(KytDbTable* t, int32_t id, KytDbRow*& row) override
    {
        TKytRowRef<T> ref(row ? &dynamic_cast<T&>(*row) : new T(t ? t : table, id));
        row = ref.get();
        list->push_back(std::move(ref));
    }

private:
    KytDbTable* table;
    std::list<TKytRowRef<T>>* list;
};

// Takes the one row of a single-row query.
template <class T>
class TKytOneRowAccumulator : public KytRowAccumulator {
public:
    explicit TKytOneRowAccumulator(KytDbTable* table) : table(table) {}
    int32_t Count() const override { return ref ? 1 : 0; }
    void Add(KytDbTable* t, int32_t id, KytDbRow*& row) override
    {
        ref.Assign(row ? &dynamic_cast<T&>(*row) : new T(t ? t : table, id));
        row = ref.get();
    }
    TKytRowRef<T> ref;

private:
    KytDbTable* table;
};

// The rows a table holds in memory, by id, in one array (open addressing,
// linear probing): a row entering and leaving allocates nothing once the
// array has grown to the most rows held at once.
class KytDbRowCache {
public:
    KytDbRow* Find(int32_t id) const;
    // False, nothing changed, when id has an entry already.
    bool Insert(int32_t id, KytDbRow* row);
    void Erase(int32_t id);
    size_t Size() const { return used; }

private:
    struct Slot {
        int32_t id = 0;
        KytDbRow* row = nullptr;  // null: empty
    };
    size_t Home(int32_t id) const { return size_t((uint32_t(id) * 0x9E3779B9u) >> shift) & (slots.size() - 1); }
    void Grow();
    std::vector<Slot> slots;  // a power of two in size, at most half used
    size_t used = 0;
    int shift = 0;
};

// Orders column names by strcmp (the INSERT's column order).
struct KytDbColumnNameLess {
    bool operator()(const char* a, const char* b) const { return a != b && std::strcmp(a, b) < 0; }
};

// One SQL table whose key is an integer column (SQLite's row id).
class KytDbTable {
public:
    KytDbTable(KytDb* db, const char* tableName, const char* keyColumn);
    KytDbTable(const KytDbTable&) = delete;
    KytDbTable& operator=(const KytDbTable&) = delete;

    // Deletes the row with this key: a held row is marked, the others go now.
    virtual void DeleteRow(int32_t id);
    virtual void DeleteAllRows();
    virtual ~KytDbTable();
    // Write the named columns of row from its fields in one UPDATE. A name
    // that is not a registered column is a programming error (std::logic_error).
    virtual void UpdateColumns1(KytDbRow* row, const char* c1);
    virtual void UpdateColumns2(KytDbRow* row, const char* c1, const char* c2);
    virtual void UpdateColumns3(KytDbRow* row, const char* c1, const char* c2, const char* c3);
    virtual void UpdateColumns4(KytDbRow* row, const char* c1, const char* c2, const char* c3, const char* c4);
    // Runs before each SQL DELETE of this layer; empty here.
    virtual void OnDeleteRow(int32_t id);

    bool Exists();
    int32_t CountRowsWhereEquals(const char* column, const char* valueText);
    int32_t CountRowsWhere(const char* condition);
    bool GetRowWhereEquals(const char* column, const char* valueText, KytRowAccumulator& out);
    void GetRowsWhereEquals(const char* column, const char* valueText, KytRowAccumulator& out);
    // A held row comes from the cache without any SQL.
    bool GetRow(int32_t id, KytRowAccumulator& out);
    bool GetRowWhere(const char* condition, KytRowAccumulator& out);
    void GetRowsWhere(const char* condition, KytRowAccumulator& out);
    // The same with the condition's values as `?`, bound from params in
    // order (see KytDb::QueryBound): the rows of the condition with the
    // values written in.
    int32_t CountRowsWhereBound(const char* condition, std::initializer_list<KytDbParam> params);
    bool GetRowWhereBound(const char* condition, std::initializer_list<KytDbParam> params, KytRowAccumulator& out);
    void GetRowsWhereBound(const char* condition, std::initializer_list<KytDbParam> params, KytRowAccumulator& out);
    // The key of the row GetRowWhereBound would give (none when it gives
    // none), for a caller that needs no more of it: only the key is read,
    // and no row object is made or refreshed.
    std::optional<int32_t> GetIdWhereBound(const char* condition, std::initializer_list<KytDbParam> params);
    void DeleteRowsWhereEquals(const char* column, const char* valueText);
    void DeleteRowsWhere(const char* condition);
    // OnDeleteRow(id), then the DELETE by key.
    void DeleteRowNow(int32_t id);
    // INSERT over every registered column in strcmp order of the names, then
    // reads the new row back by the last inserted row id into out. A row that
    // cannot be read back throws.
    void InsertRow(KytDbRow* row, KytRowAccumulator& out);

    void AddColumn(KytDbColumn* column);
    void CacheRow(KytDbRow* row);
    void UncacheRow(KytDbRow* row);

    KytDb* GetDb() const { return db; }
    const char* GetTableName() const { return tableName; }
    const char* GetKeyColumn() const { return keyColumn; }
    // The registered columns, in strcmp order of their names.
    const std::map<const char*, KytDbColumn*, KytDbColumnNameLess>& Columns() const { return columns; }
    // The cached object of id, or null.
    KytDbRow* CachedRow(int32_t id) const;

    // Queries skip cached rows marked deleted while this is true.
    bool hideDeleted = true;
    // Whether a query skips this held row: marked deleted while deleted rows are hidden.
    bool HidesRow(const KytDbRow* row) const { return row && row->deleted && hideDeleted; }

protected:
    // Runs "SELECT what FROM table WHERE condition", LIMIT 1 for a single
    // row, its text written into selectText (its capacity kept for the next).
    void QuerySelect(KytDbCallback* sink, const char* what, const char* condition,
                     std::initializer_list<KytDbParam> params, bool single);
    KytDb* db;
    const char* tableName;
    const char* keyColumn;
    KytDbRowCache rowCache;  // stored rows in memory, by id; not owned
    std::map<const char*, KytDbColumn*, KytDbColumnNameLess> columns;  // not owned
    // The last result MapResult mapped: a table's queries answer the same
    // columns statement after statement, and comparing the names in one
    // pass costs less than looking each up. Forgotten when a column is added.
    std::vector<std::string> resultNames;
    std::vector<KytDbColumn*> resultDescriptors;
    int32_t resultKeyIndex = -1;

private:
    friend class KytDbRowsCallback;
    KytDbColumn* FindColumn(const char* name) const;
    // keyIndex = the key column's place in a result whose columns are
    // names[0..count) (-1 when it has none), descriptors[i] = the registered
    // column names[i] is (null for one that is not), for i < count.
    void MapResult(int32_t count, char** names, int32_t& keyIndex, KytDbColumn** descriptors);
    std::string selectText;
    void Update(KytDbRow* row, const char* const* names, int count);
    void DeleteSelected(const char* format, const char* a, const char* b);
};

// Row messages, sent by the typed tables to their observers.
template <class T>
class TKytDbTable;

template <class T>
class TKytRowMsg : public KytMsg {
public:
    TKytRowMsg(TKytDbTable<T>* table, TKytRowRef<T> row) : table(table), row(std::move(row)) {}
    TKytDbTable<T>* table;
    TKytRowRef<T> row;  // may be null
};

// After an insertion; row is the stored row.
template <class T>
class TKytRowAddMsg : public TKytRowMsg<T> {
public:
    using TKytRowMsg<T>::TKytRowMsg;
};

// Before a deletion by key; row is the row as GetRow finds it, or null.
template <class T>
class TKytRowDeleteMsg : public TKytRowMsg<T> {
public:
    using TKytRowMsg<T>::TKytRowMsg;
};

// After an update; changedColumns lists the names in argument order and
// lives only during the notification.
template <class T>
class TKytRowUpdateMsg : public TKytRowMsg<T> {
public:
    TKytRowUpdateMsg(TKytDbTable<T>* table, TKytRowRef<T> row, const std::list<std::string>* changed)
        : TKytRowMsg<T>(table, std::move(row)), changedColumns(changed)
    {
    }
    const std::list<std::string>* changedColumns;
};

// The typed table of row class T.
template <class T>
class TKytDbTable : public KytDbTable, public KytSubject {
public:
    using Row = T;
    using RowRef = TKytRowRef<T>;
    using RowList = std::list<TKytRowRef<T>>;

    TKytDbTable(KytDb* db, const char* tableName, const char* keyColumn) : KytDbTable(db, tableName, keyColumn) {}

    using KytDbTable::GetRow;
    using KytDbTable::GetRowsWhere;
    using KytDbTable::GetRowsWhereEquals;
    using KytDbTable::GetRowWhere;
    using KytDbTable::GetRowWhereEquals;
    using KytDbTable::GetRowsWhereBound;
    using KytDbTable::GetRowWhereBound;
    using KytDbTable::InsertRow;

    RowRef GetRow(int32_t id)
    {
        TKytOneRowAccumulator<T> acc(this);
        KytDbTable::GetRow(id, acc);
        return std::move(acc.ref);
    }
    RowRef GetRowWhere(const char* condition)
    {
        TKytOneRowAccumulator<T> acc(this);
        KytDbTable::GetRowWhere(condition, acc);
        return std::move(acc.ref);
    }
    RowRef GetRowWhereEquals(const char* column, const char* valueText)
    {
        TKytOneRowAccumulator<T> acc(this);
        KytDbTable::GetRowWhereEquals(column, valueText, acc);
        return std::move(acc.ref);
    }
    RowRef GetRowWhereBound(const char* condition, std::initializer_list<KytDbParam> params)
    {
        TKytOneRowAccumulator<T> acc(this);
        KytDbTable::GetRowWhereBound(condition, params, acc);
        return std::move(acc.ref);
    }
    void GetRowsWhereBound(const char* condition, std::initializer_list<KytDbParam> params, RowList& list)
    {
        TKytRowAccumulator<T> acc(this, &list);
        KytDbTable::GetRowsWhereBound(condition, params, acc);
    }
    void GetRowsWhere(const char* condition, RowList& list)
    {
        TKytRowAccumulator<T> acc(this, &list);
        KytDbTable::GetRowsWhere(condition, acc);
    }
    void GetRowsWhereEquals(const char* column, const char* valueText, RowList& list)
    {
        TKytRowAccumulator<T> acc(this, &list);
        KytDbTable::GetRowsWhereEquals(column, valueText, acc);
    }
    // Returns the stored row (a new object, not `row`). The add message goes
    // out at once, or after the commit of the open transaction.
    RowRef InsertRow(const T& row)
    {
        TKytOneRowAccumulator<T> acc(this);
        KytDbTable::InsertRow(const_cast<T*>(&row), acc);
        RowRef result = std::move(acc.ref);
        auto held = std::make_shared<TKytPendingRow<T>>(result);
        db->AfterCommit([this, held] {
            TKytRowAddMsg<T> msg(this, held->ref);
            Notify(&msg);
        });
        return result;
    }
    // The delete message names the row as it was before the deletion; it
    // goes out once the deletion is committed.
    void DeleteRow(int32_t id) override
    {
        KytDbTransaction transaction(*db);
        auto held = std::make_shared<TKytPendingRow<T>>(GetRow(id));
        db->AfterCommit([this, held] {
            TKytRowDeleteMsg<T> msg(this, held->ref);
            Notify(&msg);
        });
        KytDbTable::DeleteRow(id);
        transaction.Commit();
    }
    void UpdateColumns1(KytDbRow* row, const char* c1) override
    {
        KytDbTable::UpdateColumns1(row, c1);
        Announce(row, {c1});
    }
    void UpdateColumns2(KytDbRow* row, const char* c1, const char* c2) override
    {
        KytDbTable::UpdateColumns2(row, c1, c2);
        Announce(row, {c1, c2});
    }
    void UpdateColumns3(KytDbRow* row, const char* c1, const char* c2, const char* c3) override
    {
        KytDbTable::UpdateColumns3(row, c1, c2, c3);
        Announce(row, {c1, c2, c3});
    }
    void UpdateColumns4(KytDbRow* row, const char* c1, const char* c2, const char* c3, const char* c4) override
    {
        KytDbTable::UpdateColumns4(row, c1, c2, c3, c4);
        Announce(row, {c1, c2, c3, c4});
    }

private:
    void Announce(KytDbRow* row, std::list<std::string> changed)
    {
        auto held = std::make_shared<TKytPendingRow<T>>(GetRow(row->id));
        db->AfterCommit([this, held, changed = std::move(changed)] {
            TKytRowUpdateMsg<T> msg(this, held->ref, &changed);
            Notify(&msg);
        });
    }
};
