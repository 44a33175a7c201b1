#include "app/platform/QtSettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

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
    // A byte array is one of our JSON documents; anything else was written as plain text (or by
    // hand, in which case it is taken as text too).
    if (v.typeId() == QMetaType::QByteArray) {
        auto j = json::parse(v.toByteArray().toStdString(), nullptr, false);
        if (j.is_discarded()) return std::nullopt;
        return decode(j);
    }
    if (v.typeId() == QMetaType::QString) return v.toString().toStdString();
    return std::nullopt;
}

void QtSettingsStore::setValue(const std::string& key, const SettingValue& value) {
    if (auto s = std::get_if<std::string>(&value); s && isValidUtf8(*s)) {
        settings_->setValue(qKey(key), QString::fromStdString(*s));
        return;
    }
    settings_->setValue(qKey(key), QByteArray::fromStdString(encode(value).dump()));
}

void QtSettingsStore::remove(const std::string& key) { settings_->remove(qKey(key)); }

void QtSettingsStore::sync() { settings_->sync(); }

}  // namespace varomel::app
