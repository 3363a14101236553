#include "data/core/row_store.h"

#include <QDate>

#include <algorithm>
#include <cstring>

namespace orvela::detail {

namespace {

enum Tag : char { Null, Int, Dbl, Txt, Day };

template <class T> T get(const char*& p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
}

QVariant unpack(const char*& p) {
    switch (*p++) {
    case Int:
        return get<qlonglong>(p);
    case Dbl:
        return get<double>(p);
    case Day:
        return QDate::fromJulianDay(get<qint64>(p));
    case Txt: {
        const qint32 n = get<qint32>(p);
        const QString s = QString::fromUtf8(p, n);
        p += n;
        return s;
    }
    default:
        return {};
    }
}

} // namespace

template <class T> void PackedRows::putRaw(const T& v) {
    const char* b = reinterpret_cast<const char*>(&v);
    m_arena.insert(m_arena.end(), b, b + sizeof(T));
}

void PackedRows::startRow() {
    m_offsets.push_back(qint64(m_arena.size()));
}

void PackedRows::putNull() {
    m_arena.push_back(Null);
}

void PackedRows::putText(const char* utf8, qsizetype bytes) {
    m_arena.push_back(Txt);
    putRaw(qint32(bytes));
    m_arena.insert(m_arena.end(), utf8, utf8 + bytes);
}

void PackedRows::putNumber(double value) {
    m_arena.push_back(Dbl);
    putRaw(value);
}

void PackedRows::putInteger(qlonglong value) {
    m_arena.push_back(Int);
    putRaw(value);
}

void PackedRows::put(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        putNull();
        break;
    case QMetaType::LongLong:
        putInteger(v.toLongLong());
        break;
    case QMetaType::Double:
        putNumber(v.toDouble());
        break;
    case QMetaType::QDate:
        m_arena.push_back(Day);
        putRaw(qint64(v.toDate().toJulianDay()));
        break;
    default: {
        const QByteArray u = v.toString().toUtf8();
        putText(u.constData(), u.size());
    }
    }
}

Row PackedRows::row(qsizetype i, qsizetype fields) const {
    const qint64 off = m_offsets.at(size_t(i));
    if (off < 0)
        return m_whole.at(size_t(-off - 1));
    Row r(fields);
    const char* p = m_arena.data() + off;
    for (qsizetype c = 0; c < fields; ++c)
        r[c] = unpack(p);
    return r;
}

void PackedRows::insert(qsizetype at, const Row& values) {
    at = std::clamp<qsizetype>(at, 0, size());
    m_whole.push_back(values);
    m_offsets.insert(m_offsets.begin() + at, -qint64(m_whole.size()));
}

void PackedRows::replace(qsizetype i, const Row& values) {
    qint64& off = m_offsets.at(size_t(i));
    if (off < 0) {
        m_whole[size_t(-off - 1)] = values;
    } else {
        m_whole.push_back(values);
        off = -qint64(m_whole.size());
    }
}

void PackedRows::erase(qsizetype i) {
    m_offsets.erase(m_offsets.begin() + i);
}

} // namespace orvela::detail
