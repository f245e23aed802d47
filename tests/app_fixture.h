#pragma once

// A small data folder for tests that build the main window: a tract file written through
// DuckDB from a list of tracts, and a temporary folder that holds the page cache.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "community/duckdb_session.h"
#include "community/provenance.h"
#include "community/reference_tables.h"
#include "community/value.h"
#include "tests/parquet_fixture.h"

namespace velmora::testing {

struct FixtureTract {
    std::string fips, state, abbrev, county;
    std::vector<std::string> zips;
    double lat = 0, lon = 0;
    bool tribal = false;
    std::map<std::string, double> scores; // by hazard label; other hazards are missing
    std::optional<double> relb, eal;
    std::optional<double> saidi, saifi, caidi;
    std::vector<std::string> twins;
    std::vector<double> corr, distances;
};

// A tract in Alabama at a position, with one ZIP code; a test adds scores, twins and the rest.
inline FixtureTract alabama_tract(const char* fips, const char* county, double lat, double lon) {
    FixtureTract t;
    t.fips = fips;
    t.state = "Alabama";
    t.abbrev = "AL";
    t.county = county;
    t.lat = lat;
    t.lon = lon;
    t.zips = {"36003"};
    return t;
}

inline std::string sql_text(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

inline std::string sql_number(std::optional<double> value) {
    if (!value) return "NULL::DOUBLE";
    return double_text(*value) + "::DOUBLE"; // "." as the point under any locale
}

template <class T, class Format>
std::string sql_list(const std::vector<T>& items, const char* type, Format format) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + format(items[i]);
    return out + "]::" + type + "[]";
}

// A SELECT of the tracts with every column the application reads, and the metadata row
// carrying the mitigation text.
inline std::string tract_file_select(const std::vector<FixtureTract>& tracts,
                                     const std::string& mitigation_json) {
    std::string sql;
    for (const FixtureTract& t : tracts) {
        sql += sql.empty() ? "SELECT " : " UNION ALL SELECT ";
        sql += sql_text(t.fips) + " AS TRACTFIPS, " + sql_text(t.state) + " AS STATE, " +
               sql_text(t.abbrev) + " AS STATEABBRV, " + sql_text(t.county) + " AS COUNTY, " +
               sql_list(t.zips, "VARCHAR", sql_text) + " AS ZCTA5CE20, " + sql_number(t.lat) +
               " AS _lat, " + sql_number(t.lon) + " AS _lon, " + (t.tribal ? "true" : "false") +
               " AS Tribal, " + sql_number(t.eal) + " AS EAL_SCORE, ";
        for (const Hazard& hazard : HAZARDS) {
            const auto score = t.scores.find(std::string(hazard.label));
            sql += sql_number(score == t.scores.end() ? std::nullopt
                                                      : std::optional<double>(score->second)) +
                   " AS " + std::string(hazard.score_column) + ", ";
        }
        sql += sql_number(t.relb) + " AS RELB_INDEX, " + sql_number(t.saidi) + " AS SAIDI, " +
               sql_number(t.saifi) + " AS SAIFI, " + sql_number(t.caidi) + " AS CAIDI, " +
               sql_list(t.twins, "VARCHAR", sql_text) + " AS twin_tracts, " +
               sql_list(t.corr, "DOUBLE", [](double d) { return sql_number(d); }) +
               " AS corr_scores, " +
               sql_list(t.distances, "DOUBLE", [](double d) { return sql_number(d); }) +
               " AS distances_km, NULL::VARCHAR AS type, NULL::VARCHAR AS mitigation_json";
    }
    sql += " UNION ALL SELECT NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, ";
    for (std::size_t i = 0; i < HAZARDS.size(); ++i)
        sql += "NULL, ";
    sql +=
        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'mitigation_data', " + sql_text(mitigation_json);
    return sql;
}

// Points TMPDIR at a fresh folder for the life of the object, so the page cache and the debug
// log of a test are its own.
class ScopedTempFolder {
  public:
    ScopedTempFolder() : was_set_(qEnvironmentVariableIsSet("TMPDIR")), saved_(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(dir_.path()));
    }
    ~ScopedTempFolder() {
        if (was_set_)
            qputenv("TMPDIR", saved_);
        else
            qunsetenv("TMPDIR");
    }
    QString path() const { return dir_.path(); }
    QString cache() const { return QDir(dir_.path()).filePath("ostrel_cache"); }
    QString debug_log() const { return QDir(cache()).filePath("debug_twins.txt"); }

  private:
    QTemporaryDir dir_;
    bool was_set_;
    QByteArray saved_;
};

// A boundary file with a state and Puerto Rico, each a small square.
inline const char* const kBoundaryFile = R"({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {"STUSPS": "AL", "STATEFP": "01"},
   "geometry": {"type": "Polygon", "coordinates": [[[-88, 30], [-85, 30], [-85, 35], [-88, 35], [-88, 30]]]}},
  {"type": "Feature", "properties": {"STUSPS": "PR", "STATEFP": "72"},
   "geometry": {"type": "Polygon", "coordinates": [[[-67.3, 17.9], [-65.6, 17.9], [-65.6, 18.5], [-67.3, 18.5], [-67.3, 17.9]]]}}
]})";

// A SELECT giving the tract file's rows as they are, for a file with columns of a test's own.
struct TractFileQuery {
    std::string select_sql;
};

// A resource folder with the tract file and the boundary file under data/, and the temporary
// folder of the run.
class FixtureFolder {
  public:
    explicit FixtureFolder(const std::vector<FixtureTract>& tracts,
                           const std::string& mitigation_json = "{}")
        : FixtureFolder(TractFileQuery{tract_file_select(tracts, mitigation_json)}) {}
    explicit FixtureFolder(const TractFileQuery& query) {
        QDir().mkpath(data_path());
        write_parquet(QDir(data_path()).filePath("geo_data_slim.parquet").toStdString(),
                      query.select_sql);
        QFile boundary(QDir(data_path()).filePath("us_states_territories.geojson"));
        boundary.open(QIODevice::WriteOnly);
        boundary.write(kBoundaryFile);
    }
    QString path() const { return resources_.path(); }
    QString data_path() const { return QDir(resources_.path()).filePath("data"); }
    const ScopedTempFolder& temp() const { return temp_; }

  private:
    QTemporaryDir resources_;
    ScopedTempFolder temp_;
};

// The whole text of a file a test reads back (a written page, the debug log).
inline std::string read_text(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll().toStdString();
}

// Rewrites a tract file with the provenance in its key/value metadata, as the generator and the
// importer write it.
inline void mark_provenance(const QString& parquet_path, const Provenance& provenance) {
    const QString marked = parquet_path + ".marked";
    DuckDbSession db;
    db.run("COPY (SELECT * FROM read_parquet(" + quote_literal(parquet_path.toStdString()) +
           ")) TO " + quote_literal(marked.toStdString()) + " (FORMAT parquet, " +
           provenance_copy_option(provenance) + ")");
    QFile::remove(parquet_path);
    QFile::rename(marked, parquet_path);
}

} // namespace velmora::testing
