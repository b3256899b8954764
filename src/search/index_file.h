// One encrypted file per conversation: "TOVREN-SEARCH-3\0", a 24-byte nonce, then the
// XChaCha20-Poly1305 ciphertext and tag of one zstd frame (its decompressed size stated) of the
// conversation's columns as the store keeps them (its record, the documents' keys, times and
// authors, the bodies in their compressed blocks, and the words with their documents), so that
// loading reads them back without parsing or indexing anything again. Files of the earlier forms
// are still read: "TOVREN-SEARCH-2\0" seals one zstd frame of the RoomIndex's compact JSON,
// "TOVREN-SEARCH-1\0" the JSON itself; a conversation's file is written in the newest form when
// the conversation next changes (in the JSON form when its columns would not fit in a file). The
// associated data binds the file to its account and to its own name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "search/search_store.h"

namespace tovren::search {

// The largest file read, and the largest JSON a compressed file may hold.
inline constexpr std::uint64_t max_index_file_bytes = 67'108'864;
inline constexpr std::size_t index_file_overhead = 56;  // magic, nonce and tag

// The account's index directory: "search/<account id>" in the data directory. Computes the path only.
Result<std::filesystem::path> search_index_dir(const std::string& account_id);
bool is_account_identifier(std::string_view id);
// 64 lower-case hex digits of SHA-256 over the room id, then ".search".
std::string search_index_file_name(std::string_view room_id);

std::string encode_room_index(const RoomIndex& index);
// The same JSON as encode_room_index gives for the record the stored room holds.
std::string encode_stored_room(const StoredRoom& room, const std::vector<Author>& authors);
// The bytes one document adds to that JSON, the comma that separates it included.
std::size_t encoded_document_size(std::string_view key, std::string_view event_id, std::string_view sender,
                                  std::string_view sender_name, std::string_view body, std::uint64_t timestamp,
                                  bool formatted = false);

// A file's record read straight into the store's columns: DocEntry::author numbers `authors`
// (sender, sender name), and the words are indexed but not yet numbered in the store's vocabulary.
struct LoadedRoom {
  StoredRoom room;
  std::vector<std::pair<std::string, std::string>> authors;
};
Result<LoadedRoom> decode_stored_room(std::string_view json);
// The byte form of a conversation's columns that the newest files seal (before compression), and
// back; a read room's authors are numbered in its own `authors`.
std::string encode_stored_columns(const StoredRoom& room, const std::vector<Author>& authors, const Vocabulary& vocabulary);
Result<LoadedRoom> decode_stored_columns(std::string_view bytes);

// Writes the conversation's file of the store's account through a temporary file in the same
// directory (created exclusively, 0600, flushed, then renamed over the old file). Callers hold the
// store's lock. A memory-only store writes nothing.
Status write_search_index(const SearchStore& store, const RoomIndex& index);
Status write_search_index(const SearchStore& store, const StoredRoom& room, const std::vector<Author>& authors,
                          const Vocabulary& vocabulary);

struct SkippedEntry {};
// One directory entry of the index directory: the conversation it holds, read into the store's
// columns, a skip for entries that are no index files, or the reason it cannot be used.
std::variant<SkippedEntry, LoadedRoom, Error> load_search_index_file(const SearchStore& store,
                                                                     const std::filesystem::path& path);

}  // namespace tovren::search
