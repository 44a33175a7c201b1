#include "app/platform/QtSettingsStore.h"

#include <QByteArray>
#include <QLocale>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace varomel::app {

namespace {

using nlohmann::json;

bool isValidUtf8(const std::string& s) {
    QString decoded = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    return decoded.toUtf8() == QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string base64(const void* bytes, size_t size) {
    return QByteArray(static_cast<const char*>(bytes), static_cast<qsizetype>(size)).toBase64().toStdString();
}

std::optional<std::string> unbase64(const json& j) {
    if (!j.is_string()) return std::nullopt;
    auto text = QByteArray::fromStdString(j.get<std::string>());
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return result.decoded.toStdString();
}

// Texts that are not valid UTF-8 (a path with a Latin-1 name) travel as {"bytes": base64}.
json encodeString(const std::string& s) {
    if (isValidUtf8(s)) return s;
    return json{{"bytes", base64(s.data(), s.size())}};
}

std::optional<std::string> decodeString(const json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_object() && j.size() == 1 && j.contains("bytes")) return unbase64(j["bytes"]);
    return std::nullopt;
}

json encodeData(const Data& d) { return json{{"data", base64(d.data(), d.size())}}; }

std::optional<Data> decodeData(const json& j) {
    if (!j.is_object() || j.size() != 1 || !j.contains("data")) return std::nullopt;
    auto bytes = unbase64(j["data"]);
    if (!bytes) return std::nullopt;
    return Data(bytes->begin(), bytes->end());
}

json encode(const SettingValue& value) {
    struct Visitor {
        json operator()(bool b) const { return b; }
        json operator()(long long i) const { return i; }
        json operator()(double d) const { return d; }
        json operator()(const std::string& s) const { return encodeString(s); }
        json operator()(const std::vector<std::string>& list) const {
            json a = json::array();
            for (const auto& s : list) a.push_back(encodeString(s));
            return a;
        }
        json operator()(const Data& d) const { return encodeData(d); }
        json operator()(const std::vector<Data>& list) const {
            json a = json::array();
            for (const auto& d : list) a.push_back(encodeData(d));
            return json{{"dataList", a}};
        }
    };
    return std::visit(Visitor{}, value);
}

std::optional<SettingValue> decode(const json& j) {
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number_integer()) return j.get<long long>();
    if (j.is_number_float()) return j.get<double>();
    if (j.is_array()) {
        std::vector<std::string> list;
        for (const auto& e : j) {
            auto s = decodeString(e);
            if (!s) return std::nullopt;
            list.push_back(std::move(*s));
        }
        return list;
    }
    if (j.is_object() && j.size() == 1) {
        if (j.contains("bytes")) {
            if (auto s = decodeString(j)) return *s;
            return std::nullopt;
        }
        if (j.contains("data")) {
            if (auto d = decodeData(j)) return *d;
            return std::nullopt;
        }
        if (j.contains("dataList") && j["dataList"].is_array()) {
            std::vector<Data> list;
            for (const auto& e : j["dataList"]) {
                auto d = decodeData(e);
                if (!d) return std::nullopt;
                list.push_back(std::move(*d));
            }
            return list;
        }
    }
    return std::nullopt;
}

QString qKey(const std::string& key) { return QString::fromStdString(key); }

// One of our JSON documents (what the store wrote for values INI text cannot hold, and for every
// value before it wrote text forms).
std::optional<SettingValue> document(const QByteArray& bytes) {
    auto j = json::parse(bytes.toStdString(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return decode(j);
}

}  // namespace

QString QtSettingsStore::defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/varomel/varomel.ini");
}

QtSettingsStore::QtSettingsStore() : QtSettingsStore(defaultFile()) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

QtSettingsStore::~QtSettingsStore() { settings_->sync(); }

std::optional<SettingValue> QtSettingsStore::value(const std::string& key) const {
    QVariant v = settings_->value(qKey(key));
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray) return document(v.toByteArray());
    if (v.typeId() == QMetaType::QStringList) {
        std::vector<std::string> list;
        for (const auto& s : v.toStringList()) list.push_back(s.toStdString());
        return list;
    }
    if (v.canConvert<QString>()) return v.toString().toStdString();
    return std::nullopt;
}

std::optional<SettingValue> QtSettingsStore::valueAs(const std::string& key, const SettingValue& wanted) const {
    QVariant v = settings_->value(qKey(key));
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray) {
        // One of our JSON documents: it knows its own type.
        auto stored = document(v.toByteArray());
        if (stored && stored->index() == wanted.index()) return stored;
        return std::nullopt;
    }
    // Text, as written by us or by hand. QSettings splits an unquoted text at its commas.
    QStringList parts;
    // (Within one process QSettings may hand back what it was given, a bool or a double, rather
    // than the text it wrote; its text form is what counts.)
    if (v.typeId() == QMetaType::QStringList) parts = v.toStringList();
    else if (v.canConvert<QString>()) parts = QStringList{v.toString()};
    else return std::nullopt;
    const bool one = parts.size() == 1;
    const QString text = parts.join(QStringLiteral(", "));
    switch (wanted.index()) {
    case 0: {  // bool
        if (!one) return std::nullopt;
        const QString word = text.trimmed().toLower();
        if (word == QLatin1String("true")) return true;
        if (word == QLatin1String("false")) return false;
        return std::nullopt;
    }
    case 1: {  // long long
        bool ok = false;
        long long n = text.trimmed().toLongLong(&ok, 10);
        if (!one || !ok) return std::nullopt;
        return n;
    }
    case 2: {  // double
        bool ok = false;
        double d = text.trimmed().toDouble(&ok);
        if (!one || !ok || !std::isfinite(d)) return std::nullopt;
        return d;
    }
    case 3:  // string
        return text.toStdString();
    case 4: {  // list of strings
        std::vector<std::string> list;
        for (const auto& s : parts)
            if (!(one && s.isEmpty())) list.push_back(s.toStdString());
        return list;
    }
    case 5: {  // data: a JSON document kept as its text
        auto bytes = text.toStdString();
        return Data(bytes.begin(), bytes.end());
    }
    default:
        return std::nullopt;
    }
}

void QtSettingsStore::setValue(const std::string& key, const SettingValue& value) {
    // The INI file's own text forms wherever the value has one, so that the file reads (and can be
    // edited) as text; our JSON document in a byte array for bytes that are not UTF-8 and for
    // lists that INI text cannot hold.
    QVariant v;
    if (auto b = std::get_if<bool>(&value)) v = *b;
    else if (auto n = std::get_if<long long>(&value)) v = QString::number(*n);
    else if (auto d = std::get_if<double>(&value); d && std::isfinite(*d))
        v = QString::number(*d, 'g', QLocale::FloatingPointShortest);
    else if (auto s = std::get_if<std::string>(&value); s && isValidUtf8(*s)) v = QString::fromStdString(*s);
    else if (auto data = std::get_if<Data>(&value)) {
        std::string text(data->begin(), data->end());
        if (isValidUtf8(text)) v = QString::fromStdString(text);
    } else if (auto list = std::get_if<std::vector<std::string>>(&value);
               list && list->size() > 1 && std::all_of(list->begin(), list->end(), isValidUtf8)) {
        QStringList texts;
        for (const auto& s : *list) texts << QString::fromStdString(s);
        v = texts;
    } else if (list && list->size() == 1 && isValidUtf8(list->front()) && !list->front().empty()) {
        v = QString::fromStdString(list->front());  // the INI form of a list of one
    }
    if (!v.isValid()) v = QByteArray::fromStdString(encode(value).dump());
    settings_->setValue(qKey(key), v);
}

void QtSettingsStore::remove(const std::string& key) { settings_->remove(qKey(key)); }

void QtSettingsStore::sync() { settings_->sync(); }

}  // namespace varomel::app
