/*
 * Implements an ordered container as an array of pointers, where the first n of cap slots each own
 * one heap-allocated value. Insertions build the new value first and pass its pointer to
 * insertCell, which makes room and shifts the later pointers. Removals go through takeCell, which
 * closes the gap and hands the pointer back for deletion or reinsertion. Iterators point into the
 * pointer array, so growth can invalidate them, while a reference to an element stays good until
 * that element is removed. A second class walks in both directions over its own copy of a list.
 */
#ifndef QLIST_H
#define QLIST_H

#include "qglobal.h"

#include <stdlib.h>
#include <string.h>

// An ordered list of values. Each element lives in its own heap cell, so
// growing the list never copies or moves the elements themselves; copying
// the list copies every element.
template <typename T>
class QList
{
public:
    class const_iterator;

    // Steps through the slots of the pointer array, so reading a value takes two indirections.
    // Growth of the array may leave it dangling; a change without reallocation leaves it at the
    // same slot, which may then hold another element.
    class iterator
    {
    public:
        T **p;
        typedef ptrdiff_t difference_type;
        typedef T value_type;
        typedef T *pointer;
        typedef T &reference;

        inline iterator() : p(0) {}
        inline explicit iterator(T **n) : p(n) {}
        inline T &operator*() const { return **p; }
        inline T *operator->() const { return *p; }
        inline T &operator[](int j) const { return *p[j]; }
        inline bool operator==(const iterator &o) const { return p == o.p; }
        inline bool operator!=(const iterator &o) const { return p != o.p; }
        inline bool operator<(const iterator &o) const { return p < o.p; }
        inline bool operator<=(const iterator &o) const { return p <= o.p; }
        inline bool operator>(const iterator &o) const { return p > o.p; }
        inline bool operator>=(const iterator &o) const { return p >= o.p; }
        inline bool operator==(const const_iterator &o) const { return p == o.p; }
        inline bool operator!=(const const_iterator &o) const { return p != o.p; }
        inline iterator &operator++() { ++p; return *this; }
        inline iterator operator++(int) { T **n = p; ++p; return iterator(n); }
        inline iterator &operator--() { --p; return *this; }
        inline iterator operator--(int) { T **n = p; --p; return iterator(n); }
        inline iterator &operator+=(int j) { p += j; return *this; }
        inline iterator &operator-=(int j) { p -= j; return *this; }
        inline iterator operator+(int j) const { return iterator(p + j); }
        inline iterator operator-(int j) const { return iterator(p - j); }
        inline int operator-(iterator j) const { return int(p - j.p); }
    };
    friend class iterator;

    // Read-only counterpart: the T *const * protects the slots and the const return types protect
    // the values. An iterator converts to it implicitly, but not the other way round.
    class const_iterator
    {
    public:
        T *const *p;
        typedef ptrdiff_t difference_type;
        typedef T value_type;
        typedef const T *pointer;
        typedef const T &reference;

        inline const_iterator() : p(0) {}
        inline explicit const_iterator(T *const *n) : p(n) {}
        inline const_iterator(const iterator &o) : p(o.p) {}
        inline const T &operator*() const { return **p; }
        inline const T *operator->() const { return *p; }
        inline const T &operator[](int j) const { return *p[j]; }
        inline bool operator==(const const_iterator &o) const { return p == o.p; }
        inline bool operator!=(const const_iterator &o) const { return p != o.p; }
        inline bool operator<(const const_iterator &o) const { return p < o.p; }
        inline bool operator<=(const const_iterator &o) const { return p <= o.p; }
        inline bool operator>(const const_iterator &o) const { return p > o.p; }
        inline bool operator>=(const const_iterator &o) const { return p >= o.p; }
        inline const_iterator &operator++() { ++p; return *this; }
        inline const_iterator operator++(int) { T *const *n = p; ++p; return const_iterator(n); }
        inline const_iterator &operator--() { --p; return *this; }
        inline const_iterator operator--(int) { T *const *n = p; --p; return const_iterator(n); }
        inline const_iterator &operator+=(int j) { p += j; return *this; }
        inline const_iterator &operator-=(int j) { p -= j; return *this; }
        inline const_iterator operator+(int j) const { return const_iterator(p + j); }
        inline const_iterator operator-(int j) const { return const_iterator(p - j); }
        inline int operator-(const_iterator j) const { return int(p - j.p); }
    };
    friend class const_iterator;

    typedef iterator Iterator;
    typedef const_iterator ConstIterator;
    typedef int size_type;
    typedef T value_type;
    typedef value_type *pointer;
    typedef const value_type *const_pointer;
    typedef value_type &reference;
    typedef const value_type &const_reference;
    typedef ptrdiff_t difference_type;

    inline QList() : cells(0), n(0), cap(0) {}
    // The fields start as an empty list because append reads n and cap before it copies the
    // values.
    inline QList(const QList<T> &l) : cells(0), n(0), cap(0) { append(l); }
    inline ~QList() { clear(); }

    QList<T> &operator=(const QList<T> &l)
    {
        // The copy is finished before this list changes. After the swap it holds the old cells,
        // and its destructor deletes them.
        if (this != &l) {
            QList<T> copy(l);
            swapContents(copy);
        }
        return *this;
    }

    bool operator==(const QList<T> &l) const
    {
        if (n != l.n)
            return false;
        for (int i = 0; i < n; ++i)
            if (!(*cells[i] == *l.cells[i]))
                return false;
        return true;
    }
    inline bool operator!=(const QList<T> &l) const { return !(*this == l); }

    inline int size() const { return n; }
    inline int count() const { return n; }
    inline int length() const { return n; }
    inline bool isEmpty() const { return n == 0; }
    inline bool empty() const { return n == 0; }

    // Lists never share cells, so detaching has nothing to do and these functions give fixed
    // answers.
    inline void detach() {}
    inline bool isDetached() const { return true; }
    inline void setSharable(bool) {}
    inline bool isSharedWith(const QList<T> &) const { return false; }

    void clear()
    {
        for (int i = 0; i < n; ++i)
            delete cells[i];
        // A list that never allocated passes null here, which free accepts. Resetting all three
        // fields leaves a valid empty list that can be filled again.
        free(cells);
        cells = 0;
        n = cap = 0;
    }

    // No bounds are checked here: i must lie in 0..n-1.
    inline const T &at(int i) const { return *cells[i]; }
    inline const T &operator[](int i) const { return *cells[i]; }
    inline T &operator[](int i) { return *cells[i]; }

    // Only ever enlarges the array and leaves n alone; reserve(2) with a capacity of 8 does
    // nothing.
    void reserve(int size)
    {
        if (size > cap)
            setCapacity(size);
    }

    // The new value is built before insertCell shifts or reallocates anything, so t may refer to
    // an element of this list.
    void append(const T &t) { insertCell(n, new T(t)); }
    void append(const QList<T> &l)
    {
        // Without a separate source, l.n would grow with every pass and the loop below would never
        // reach its end.
        if (&l == this) {
            QList<T> copy(l);
            append(copy);
            return;
        }
        // Reserves the exact total once, for example 8 slots for 3 + 5 values, so the loop causes
        // no further reallocation.
        reserve(n + l.n);
        for (int i = 0; i < l.n; ++i)
            append(*l.cells[i]);
    }
    void prepend(const T &t) { insertCell(0, new T(t)); }
    void insert(int i, const T &t)
    {
        // An index out of range is clamped instead of rejected: with 4 elements, -3 inserts at the
        // front and 99 at the end.
        if (i < 0)
            i = 0;
        if (i > n)
            i = n;
        insertCell(i, new T(t));
    }
    void replace(int i, const T &t)
    {
        // Assigns into the existing cell, so references to the element stay valid and see the new
        // value. An index out of range is ignored.
        if (i >= 0 && i < n)
            *cells[i] = t;
    }
    void removeAt(int i)
    {
        if (i < 0 || i >= n)
            return;
        T *cell = takeCell(i);
        delete cell;
    }
    int removeAll(const T &t)
    {
        // The argument may refer to an element of this list, which removeAt would delete while the
        // search still needs it.
        const T copy(t);
        int removed = 0;
        for (int i = 0; i < n;) {
            if (*cells[i] == copy) {
                // The next element slides into slot i, so i must not advance, or that element
                // would be skipped.
                removeAt(i);
                ++removed;
            } else {
                ++i;
            }
        }
        return removed;
    }
    bool removeOne(const T &t)
    {
        int i = indexOf(t);
        if (i < 0)
            return false;
        removeAt(i);
        return true;
    }
    // Copies the value out before its cell is deleted. Unlike removeAt, this checks no index, so
    // takeFirst and takeLast need a list that is not empty.
    T takeAt(int i)
    {
        T *cell = takeCell(i);
        T t(*cell);
        delete cell;
        return t;
    }
    inline T takeFirst() { return takeAt(0); }
    inline T takeLast() { return takeAt(n - 1); }
    void move(int from, int to)
    {
        if (from < 0 || from >= n || to < 0 || to >= n || from == to)
            return;
        // The target index counts positions after the removal: moving 0 to 2 in a, b, c, d first
        // leaves b, c, d and then gives b, c, a, d. The cell itself is reused, so no value is
        // copied and references survive.
        T *cell = takeCell(from);
        insertCell(to, cell);
    }
    void swap(int i, int j)
    {
        // Exchanges only the pointers, so no T is copied. Both indexes must be in range.
        T *t = cells[i];
        cells[i] = cells[j];
        cells[j] = t;
    }

    int indexOf(const T &t, int from = 0) const
    {
        // A negative start counts from the end and stops at the front: with 5 elements, -1 becomes
        // 4 and -9 becomes 0.
        if (from < 0)
            from = qMax(from + n, 0);
        for (int i = from; i < n; ++i)
            if (*cells[i] == t)
                return i;
        return -1;
    }
    int lastIndexOf(const T &t, int from = -1) const
    {
        // A negative start counts from the end here too, but is not clamped: with 5 elements, -9
        // becomes -4, the loop does not run and the result is -1.
        if (from < 0)
            from += n;
        else if (from >= n)
            from = n - 1;
        for (int i = from; i >= 0; --i)
            if (*cells[i] == t)
                return i;
        return -1;
    }
    inline bool contains(const T &t) const { return indexOf(t) != -1; }
    int count(const T &t) const
    {
        int c = 0;
        for (int i = 0; i < n; ++i)
            if (*cells[i] == t)
                ++c;
        return c;
    }

    inline iterator begin() { return iterator(cells); }
    inline const_iterator begin() const { return const_iterator(cells); }
    inline const_iterator constBegin() const { return const_iterator(cells); }
    inline iterator end() { return iterator(cells + n); }
    inline const_iterator end() const { return const_iterator(cells + n); }
    inline const_iterator constEnd() const { return const_iterator(cells + n); }

    iterator insert(iterator before, const T &t)
    {
        // The position is kept as an index because insertCell may move the array, which would
        // leave before dangling.
        int i = int(before.p - cells);
        insertCell(i, new T(t));
        return iterator(cells + i);
    }
    iterator erase(iterator pos)
    {
        int i = int(pos.p - cells);
        removeAt(i);
        return iterator(cells + i);
    }
    iterator erase(iterator first, iterator last)
    {
        int i = int(first.p - cells);
        // The count is taken up front, since each removal pulls the remaining elements down to
        // index i. Erasing slots 1 to 3 (last excluded) therefore removes index 1 twice.
        int count = int(last.p - first.p);
        while (count-- > 0)
            removeAt(i);
        return iterator(cells + i);
    }

    inline T &first() { return *cells[0]; }
    inline const T &first() const { return *cells[0]; }
    inline T &last() { return *cells[n - 1]; }
    inline const T &last() const { return *cells[n - 1]; }
    inline void removeFirst() { removeAt(0); }
    inline void removeLast() { removeAt(n - 1); }
    // The test of n comes first because an empty list has no cell to read.
    inline bool startsWith(const T &t) const { return n > 0 && *cells[0] == t; }
    inline bool endsWith(const T &t) const { return n > 0 && *cells[n - 1] == t; }

    QList<T> mid(int pos, int length = -1) const
    {
        QList<T> r;
        if (pos < 0)
            pos = 0;
        // A negative length, or one that reaches past the end, means everything from pos on. With
        // 5 elements, mid(1, 2) ends at 3 and copies elements 1 and 2; a pos beyond the end gives
        // an empty list.
        int end = (length < 0 || pos + length > n) ? n : pos + length;
        for (int i = pos; i < end; ++i)
            r.append(*cells[i]);
        return r;
    }

    // The bounds-checked way to read: a bad index yields a default-constructed T, or the given
    // default in the overload below.
    T value(int i) const { return (i >= 0 && i < n) ? *cells[i] : T(); }
    T value(int i, const T &defaultValue) const
    {
        return (i >= 0 && i < n) ? *cells[i] : defaultValue;
    }

    inline void push_back(const T &t) { append(t); }
    inline void push_front(const T &t) { prepend(t); }
    inline T &front() { return first(); }
    inline const T &front() const { return first(); }
    inline T &back() { return last(); }
    inline const T &back() const { return last(); }
    inline void pop_front() { removeFirst(); }
    inline void pop_back() { removeLast(); }

    QList<T> operator+(const QList<T> &l) const
    {
        QList<T> r(*this);
        r.append(l);
        return r;
    }
    inline QList<T> &operator+=(const QList<T> &l) { append(l); return *this; }
    inline QList<T> &operator+=(const T &t) { append(t); return *this; }
    inline QList<T> &operator<<(const T &t) { append(t); return *this; }
    inline QList<T> &operator<<(const QList<T> &l) { append(l); return *this; }

private:
    void swapContents(QList<T> &other)
    {
        qSwap(cells, other.cells);
        qSwap(n, other.n);
        qSwap(cap, other.cap);
    }

    // Callers pass a capacity of at least n, as the slots in use must survive. A null array works
    // because realloc then allocates a new one; if memory runs out, the process aborts.
    void setCapacity(int c)
    {
        T **grown = static_cast<T **>(realloc(cells, size_t(c) * sizeof(T *)));
        if (!grown)
            abort();
        cells = grown;
        cap = c;
    }

    // Takes ownership of cell and needs i in 0..n, where n means appending.
    void insertCell(int i, T *cell)
    {
        // Capacity goes 0, 4, 8, 16 and so on, which keeps repeated appends cheap.
        if (n == cap)
            setCapacity(cap < 4 ? 4 : cap * 2);
        // The ranges overlap, hence memmove. With n = 3 and i = 1, two pointers move up and slot 1
        // becomes free.
        memmove(cells + i + 1, cells + i, size_t(n - i) * sizeof(T *));
        cells[i] = cell;
        ++n;
    }

    // Gives the cell to the caller, who must delete or reinsert it. It needs i in 0..n-1 and
    // leaves the capacity unchanged.
    T *takeCell(int i)
    {
        T *cell = cells[i];
        memmove(cells + i, cells + i + 1, size_t(n - i - 1) * sizeof(T *));
        --n;
        return cell;
    }

    // Slots 0..n-1 own their values; those from n up to cap hold nothing meaningful.
    T **cells;
    int n;
    int cap;
};

// Sits between elements and walks its own copy, so later changes to the original list do not
// disturb it. Check hasNext or hasPrevious before the matching step or peek, as those check
// nothing.
template <typename T>
class QListIterator
{
    typedef typename QList<T>::const_iterator const_iterator;
    QList<T> c;
    const_iterator i;

public:
    inline QListIterator(const QList<T> &container) : c(container), i(c.constBegin()) {}
    inline void toFront() { i = c.constBegin(); }
    inline void toBack() { i = c.constEnd(); }
    inline bool hasNext() const { return i != c.constEnd(); }
    // The reference leads to the element's cell, not into the temporary iterator, so it stays
    // valid after the step.
    inline const T &next() { return *i++; }
    inline const T &peekNext() const { return *i; }
    inline bool hasPrevious() const { return i != c.constBegin(); }
    inline const T &previous() { return *--i; }
    inline const T &peekPrevious() const { const_iterator p = i; return *--p; }
};

#endif
