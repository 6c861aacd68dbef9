/*
 * Exports cameras, images, keypoints and matched pairs as a SQLite database laid out for COLMAP.
 * WriteColmapDatabase opens the temporary file it is handed, and WriteTables fills it inside one
 * transaction through a Writer. The Writer remembers the first SQLite error; the loops stop on it,
 * the commit is skipped, and its text becomes the reason the export fails. Ids are not stored in
 * the input lists but follow from position, starting at 1, so references between the lists must
 * count the same way.
 */
#include "files/ColmapDatabase.h"

#include <algorithm>
#include <memory>

#include <sqlite3.h>

#include "files/AtomicFile.h"

namespace tessaly {

namespace {

// COLMAP 3.8 creates these tables; the statements are its own so that COLMAP opens the file as one of
// its databases.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS cameras (camera_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, model INTEGER NOT NULL,
  width INTEGER NOT NULL, height INTEGER NOT NULL, params BLOB, prior_focal_length INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS images (image_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT NOT NULL UNIQUE,
  camera_id INTEGER NOT NULL, prior_qw REAL, prior_qx REAL, prior_qy REAL, prior_qz REAL, prior_tx REAL,
  prior_ty REAL, prior_tz REAL, CONSTRAINT image_id_check CHECK(image_id >= 0 and image_id < 2147483647),
  FOREIGN KEY(camera_id) REFERENCES cameras(camera_id));
CREATE UNIQUE INDEX IF NOT EXISTS index_name ON images(name);
CREATE TABLE IF NOT EXISTS keypoints (image_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL,
  cols INTEGER NOT NULL, data BLOB, FOREIGN KEY(image_id) REFERENCES images(image_id) ON DELETE CASCADE);
CREATE TABLE IF NOT EXISTS descriptors (image_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL,
  cols INTEGER NOT NULL, data BLOB, FOREIGN KEY(image_id) REFERENCES images(image_id) ON DELETE CASCADE);
CREATE TABLE IF NOT EXISTS matches (pair_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL,
  cols INTEGER NOT NULL, data BLOB);
CREATE TABLE IF NOT EXISTS two_view_geometries (pair_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL,
  cols INTEGER NOT NULL, data BLOB, config INTEGER NOT NULL, F BLOB, E BLOB, H BLOB, qvec BLOB, tvec BLOB);
)SQL";

// The schema keeps image ids below this value, so as the factor in ColmapPairId it leaves room for
// every second id and no two pairs share a number.
constexpr std::int64_t kMaxImageId = 2147483647;

// Closes the connection on every way out. SQLite refuses to close while statements are open; those
// of WriteTables are finalized when it returns, before this runs.
struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Thin layer over a connection it does not own, which must outlive it. Callers may issue several
// calls and ask Failed() afterwards, instead of testing each result.
class Writer {
 public:
  explicit Writer(sqlite3* db) : m_db(db) {}

  bool Execute(const char* sql) { return Check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr)); }

  // On an SQL error the returned Statement is empty and the error is recorded, so check Failed()
  // before stepping it.
  Statement Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr));
    return Statement(statement);
  }

  // Binds in order: integers, then blobs; runs the statement once.
  bool Step(sqlite3_stmt* statement) {
    const int code = sqlite3_step(statement);
    // A statement must be reset before it can be bound and run again for the next row; clearing
    // the bindings keeps one row's values from carrying over into the next.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // A finished INSERT reports SQLITE_DONE, which Check would take for an error, so it is mapped
    // to SQLITE_OK first.
    return Check(code == SQLITE_DONE ? SQLITE_OK : code);
  }

  template <typename T>
  void BindBlob(sqlite3_stmt* statement, int index, const std::vector<T>& values) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's buffer may go away
    // before Step. An empty vector may hand over a null pointer, which is stored as NULL; the blob
    // columns allow that.
    Check(sqlite3_bind_blob64(statement, index, values.data(), values.size() * sizeof(T), SQLITE_TRANSIENT));
  }
  template <typename T, size_t N>
  void BindBlob(sqlite3_stmt* statement, int index, const std::array<T, N>& values) {
    Check(sqlite3_bind_blob64(statement, index, values.data(), N * sizeof(T), SQLITE_TRANSIENT));
  }

  bool Failed() const { return !m_error.empty(); }
  const std::string& Error() const { return m_error; }

 private:
  bool Check(int code) {
    // Only the first message is kept, since later failures may merely follow from it. The text is
    // read at once because the next call on the connection can replace it.
    if (code != SQLITE_OK && m_error.empty()) m_error = sqlite3_errmsg(m_db);
    return code == SQLITE_OK;
  }

  sqlite3* m_db;
  std::string m_error;
};

// Inserts cameras, then the images that refer to them, then the pairs. The single transaction
// spares SQLite a separate commit for each row.
void WriteTables(Writer& writer, const ColmapDatabase& database) {
  writer.Execute(kSchema);
  writer.Execute("BEGIN TRANSACTION");

  Statement camera = writer.Prepare(
      "INSERT INTO cameras(camera_id, model, width, height, params, prior_focal_length) VALUES(?, ?, ?, ?, ?, ?)");
  for (size_t k = 0; k < database.cameras.size() && !writer.Failed(); ++k) {
    const ColmapCamera& c = database.cameras[k];
    // The camera at index 0 gets id 1, so an image's cameraId must be the camera's index plus one.
    sqlite3_bind_int64(camera.get(), 1, static_cast<sqlite3_int64>(k + 1));
    sqlite3_bind_int(camera.get(), 2, static_cast<int>(c.model));
    sqlite3_bind_int(camera.get(), 3, c.width);
    sqlite3_bind_int(camera.get(), 4, c.height);
    writer.BindBlob(camera.get(), 5, c.params);
    sqlite3_bind_int(camera.get(), 6, c.priorFocalLength ? 1 : 0);
    writer.Step(camera.get());
  }

  Statement image = writer.Prepare("INSERT INTO images(image_id, name, camera_id) VALUES(?, ?, ?)");
  Statement keypoints = writer.Prepare("INSERT INTO keypoints(image_id, rows, cols, data) VALUES(?, ?, 2, ?)");
  for (size_t k = 0; k < database.images.size() && !writer.Failed(); ++k) {
    const ColmapImage& i = database.images[k];
    const auto id = static_cast<sqlite3_int64>(k + 1);
    sqlite3_bind_int64(image.get(), 1, id);
    // Names must be unique: the schema makes a repeated one fail the insert, which ends the export
    // with SQLite's message.
    sqlite3_bind_text(image.get(), 2, i.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(image.get(), 3, i.cameraId);
    writer.Step(image.get());
    // The keypoints row shares its image's id, and one is written even for an image without
    // keypoints, with rows = 0.
    sqlite3_bind_int64(keypoints.get(), 1, id);
    sqlite3_bind_int64(keypoints.get(), 2, static_cast<sqlite3_int64>(i.keypoints.size()));
    writer.BindBlob(keypoints.get(), 3, i.keypoints);
    writer.Step(keypoints.get());
  }

  Statement matches = writer.Prepare("INSERT INTO matches(pair_id, rows, cols, data) VALUES(?, ?, 2, ?)");
  Statement geometry = writer.Prepare(
      "INSERT INTO two_view_geometries(pair_id, rows, cols, data, config, F, E, H, qvec, tvec) "
      "VALUES(?, ?, 2, ?, ?, ?, ?, ?, ?, ?)");
  for (const ColmapImagePair& pair : database.pairs) {
    if (writer.Failed()) break;
    // COLMAP keeps each pair with the smaller image id first and its matches in that order.
    const bool swap = pair.imageId1 > pair.imageId2;
    std::vector<std::uint32_t> data;
    data.reserve(2 * pair.matches.size());
    for (const auto& [a, b] : pair.matches) {
      // For ids 5 and 2, a match (10, 40) is stored as (40, 10): the index into image 2 comes
      // first.
      data.push_back(swap ? b : a);
      data.push_back(swap ? a : b);
    }
    std::array<double, 9> F = pair.F;
    if (swap) {
      for (int r = 0; r < 3; ++r) {
        // Exchanging the two images transposes a fundamental matrix, so F has to be turned
        // together with the matches. It reads from pair.F because F itself is being overwritten.
        for (int c = 0; c < 3; ++c) F[static_cast<size_t>(3 * r + c)] = pair.F[static_cast<size_t>(3 * c + r)];
      }
    }
    // ColmapPairId orders the ids itself, so they can be passed unswapped. Listing a pair twice,
    // even as (1, 2) and (2, 1), gives the same primary key and fails the insert.
    const sqlite3_int64 pairId = ColmapPairId(pair.imageId1, pair.imageId2);
    const auto rows = static_cast<sqlite3_int64>(pair.matches.size());
    sqlite3_bind_int64(matches.get(), 1, pairId);
    sqlite3_bind_int64(matches.get(), 2, rows);
    writer.BindBlob(matches.get(), 3, data);
    writer.Step(matches.get());

    // E and H are filled with zeros and the pose with the unit quaternion and no translation; only
    // F and the matches carry data from the pair.
    const std::array<double, 9> zero{};
    const std::array<double, 4> identity{1, 0, 0, 0};
    const std::array<double, 3> noTranslation{};
    sqlite3_bind_int64(geometry.get(), 1, pairId);
    sqlite3_bind_int64(geometry.get(), 2, rows);
    writer.BindBlob(geometry.get(), 3, data);
    sqlite3_bind_int(geometry.get(), 4, static_cast<int>(pair.config));
    writer.BindBlob(geometry.get(), 5, F);
    writer.BindBlob(geometry.get(), 6, zero);
    writer.BindBlob(geometry.get(), 7, zero);
    writer.BindBlob(geometry.get(), 8, identity);
    writer.BindBlob(geometry.get(), 9, noTranslation);
    writer.Step(geometry.get());
  }
  // After an error nothing is committed; the caller then returns false and the temporary file is
  // discarded.
  if (!writer.Failed()) writer.Execute("COMMIT");
}

}  // namespace

// Independent of the order of its arguments: (1, 2) and (2, 1) both give 1 * 2147483647 + 2 =
// 2147483649. The arithmetic is in 64 bits because the product exceeds an int for nearly any id.
std::int64_t ColmapPairId(int imageId1, int imageId2) {
  const std::int64_t a = std::min(imageId1, imageId2), b = std::max(imageId1, imageId2);
  return a * kMaxImageId + b;
}

bool WriteColmapDatabase(const std::string& path, const ColmapDatabase& database, std::string* error) {
  // The database is built under a temporary name and renamed over path, as every file of this tool is
  // written: a failed or killed export never destroys the database that was there.
  return WriteFileAtomicallyByName(
      path,
      [&database](const std::string& temp, std::string* reason) {
        sqlite3* raw = nullptr;
        // Opened without the create flag, as the file already exists; SQLite takes an empty file
        // as an empty database.
        const int code = sqlite3_open_v2(temp.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        // Takes ownership before the code is checked, because SQLite usually returns a handle even
        // when opening fails. The connection closes as the lambda returns, so the file is complete
        // before it is renamed or copied.
        std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
        if (code != SQLITE_OK) {
          *reason = raw ? sqlite3_errmsg(raw) : "cannot open";
          return false;
        }
        Writer writer(db.get());
        // The whole file is new and private until the rename: a rollback journal would only leave one
        // more file behind a killed export.
        writer.Execute("PRAGMA journal_mode=OFF");
        WriteTables(writer, database);
        *reason = writer.Error();
        // Success means that no call checked by the Writer recorded a message.
        return reason->empty();
      },
      error);
}

}  // namespace tessaly
