// A world as a link: making one, and opening one without trusting a byte of it.
#include "persistence/world_link.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "persistence/save_format.h"
#include "world/seed_search.h"
#include "world/terrain.h"

namespace {

// ---- Layout -----------------------------------------------------------------
// NOTE: format 1, fixed for good. After base64url: one version byte, then a
// zlib stream (deflate with its Adler-32, so an altered link is caught) of:
//   u8 form
//   u32 seed, little-endian            (forms with a seed)
//   280 bytes: the save's player record, as the save file holds it
//   FORM_CHANGES: the number of changed cells, then each one's distance from
//     the last (the first from cell 0; 0 for the next cell), all as LEB128
//     varints, then each one's kind, a byte each, in the same order
//   FORM_EVERY_CELL, FORM_EVERY_CELL_SEEDED: every cell's kind, a byte each,
//     in the grid's order
enum LinkForm : unsigned char {
  FORM_CHANGES = 1,            // the seed's world, with the cells that differ from it
  FORM_EVERY_CELL = 2,         // no seed known
  FORM_EVERY_CELL_SEEDED = 3,  // a seed, but too many changes for FORM_CHANGES to be shorter
};

// A cell index is below 2^21: three varint bytes at most, and a kind byte.
constexpr std::size_t MAX_VARINT_BYTES = 3;
constexpr std::size_t MAX_COUNT_BYTES = 3;
constexpr std::size_t PAYLOAD_LIMIT =
    1 + 4 + SAVE_STATE_BYTES + MAX_COUNT_BYTES + static_cast<std::size_t>(WORLD_CELL_COUNT) * (MAX_VARINT_BYTES + 1);
static_assert(PAYLOAD_LIMIT < SAVE_FILE_BYTES, "opening a link never holds more than a save's size");
static_assert(WORLD_CELL_COUNT < (1 << 21), "cell indices fit three varint bytes");

constexpr char BASE64URL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// ---- Writing ----------------------------------------------------------------

void put_varint(std::vector<unsigned char> *out, std::uint32_t value) {
  while (value >= 0x80) {
    out->push_back(static_cast<unsigned char>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<unsigned char>(value));
}

void put_u32(std::vector<unsigned char> *out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<unsigned char>(value >> shift));
}

// The form byte, the seed and the player record, which every form starts with.
std::vector<unsigned char> payload_head(LinkForm form, LinkSeed seed, GameState state) {
  std::vector<unsigned char> payload{form};
  if (form != FORM_EVERY_CELL) put_u32(&payload, seed.seed);
  const std::size_t record = payload.size();
  payload.resize(record + SAVE_STATE_BYTES);
  encode_state_section(state, payload.data() + record);
  return payload;
}

std::vector<unsigned char> every_cell_payload(const WorldGrid *grid, GameState state, LinkSeed seed) {
  std::vector<unsigned char> payload = payload_head(seed.known ? FORM_EVERY_CELL_SEEDED : FORM_EVERY_CELL, seed, state);
  for (const Block &cell : grid->cells) payload.push_back(static_cast<unsigned char>(cell.id));
  return payload;
}

std::vector<unsigned char> changes_payload(const WorldGrid *grid, GameState state, const WorldGrid *seeded,
                                           LinkSeed seed) {
  std::vector<unsigned char> payload = payload_head(FORM_CHANGES, seed, state);
  std::vector<int> changed;
  for (int index = 0; index < WORLD_CELL_COUNT; ++index) {
    if (grid->cells[index].id != seeded->cells[index].id) changed.push_back(index);
  }
  put_varint(&payload, static_cast<std::uint32_t>(changed.size()));
  int next = 0;  // the first index the next distance counts from
  for (const int index : changed) {
    put_varint(&payload, static_cast<std::uint32_t>(index - next));
    next = index + 1;
  }
  for (const int index : changed) payload.push_back(static_cast<unsigned char>(grid->cells[index].id));
  return payload;
}

// The version byte and the payload, deflated at `level`.
std::vector<unsigned char> packed(const std::vector<unsigned char> &payload, int level) {
  uLongf size = compressBound(static_cast<uLong>(payload.size()));
  std::vector<unsigned char> out(1 + size);
  out[0] = WORLD_LINK_VERSION;
  if (compress2(out.data() + 1, &size, payload.data(), static_cast<uLong>(payload.size()), level) != Z_OK) {
    return {};  // only without memory; the caller then has nothing to link
  }
  out.resize(1 + size);
  return out;
}

std::string base64url(const std::vector<unsigned char> &bytes) {
  std::string text;
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int held = 0;
  for (const unsigned char byte : bytes) {
    bits = bits << 8 | byte;
    held += 8;
    while (held >= 6) {
      held -= 6;
      text.push_back(BASE64URL[(bits >> held) & 63]);
    }
  }
  if (held > 0) text.push_back(BASE64URL[(bits << (6 - held)) & 63]);
  return text;
}

// ---- Reading ----------------------------------------------------------------

SaveCheck refused(const char *reason) { return save_check(SAVE_DAMAGED, "%s", reason); }

// The text after "world=": after the address's "#world=", or the whole text
// when it starts with "world=" or "#world=".
bool link_data(const char *text, std::size_t length, const char **data, std::size_t *data_length) {
  const std::string_view whole(text, length);
  const std::size_t key_length = std::strlen(WORLD_LINK_KEY);
  std::size_t start = whole.find(std::string("#") + WORLD_LINK_KEY);
  if (start != std::string_view::npos) {
    start += 1 + key_length;
  } else {
    const std::size_t first = whole.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || whole.compare(first, key_length, WORLD_LINK_KEY) != 0) return false;
    start = first + key_length;
  }
  *data = text + start;
  *data_length = length - start;
  return true;
}

int base64url_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

SaveCheck from_base64url(const char *text, std::size_t length, std::vector<unsigned char> *bytes) {
  bytes->reserve(length * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  int digits = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    const int value = base64url_value(c);
    if (value < 0) {
      return save_check(SAVE_DAMAGED, "the link holds a character no world's link has ('%c'): it was altered", c);
    }
    bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xffffff;
    held += 6;
    ++digits;
    if (held >= 8) {
      held -= 8;
      bytes->push_back(static_cast<unsigned char>(bits >> held));
    }
  }
  // Four characters make three bytes; one left over holds no whole byte.
  if (digits % 4 == 1) return refused("the link is cut short");
  return save_sound();
}

// Inflates into a buffer of a world's size at most.
SaveCheck inflated(const std::vector<unsigned char> &packed_bytes, std::vector<unsigned char> *payload) {
  payload->resize(PAYLOAD_LIMIT);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return save_check(SAVE_UNREADABLE, "no memory left to open the link");
  stream.next_in = const_cast<unsigned char *>(packed_bytes.data() + 1);
  stream.avail_in = static_cast<uInt>(packed_bytes.size() - 1);
  stream.next_out = payload->data();
  stream.avail_out = static_cast<uInt>(payload->size());
  const int result = inflate(&stream, Z_FINISH);
  const uInt left_in = stream.avail_in;
  const uInt left_out = stream.avail_out;
  payload->resize(payload->size() - left_out);
  inflateEnd(&stream);
  if (result == Z_STREAM_END) {
    return left_in == 0 ? save_sound() : refused("the link goes on past its world's end: it was altered");
  }
  if (result == Z_BUF_ERROR && left_out == 0) return refused("the link unpacks to more than a world holds");
  if (result == Z_BUF_ERROR) return refused("the link is cut short");
  return refused("the link was altered: its data does not unpack");
}

struct Reader {
  const unsigned char *at;
  const unsigned char *end;
  bool short_of_data;
};

bool take(Reader *reader, std::size_t count, const unsigned char **bytes) {
  if (static_cast<std::size_t>(reader->end - reader->at) < count) {
    reader->short_of_data = true;
    return false;
  }
  *bytes = reader->at;
  reader->at += count;
  return true;
}

bool take_varint(Reader *reader, std::uint32_t *value) {
  *value = 0;
  for (std::size_t i = 0; i < MAX_VARINT_BYTES; ++i) {
    const unsigned char *byte = nullptr;
    if (!take(reader, 1, &byte)) return false;
    *value |= static_cast<std::uint32_t>(*byte & 0x7f) << (7 * i);
    if ((*byte & 0x80) == 0) return true;
  }
  return false;
}

std::uint32_t get_u32(const unsigned char *bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Where the cells are in a sound payload: checked whole before any cell is set.
struct LinkCells {
  std::uint32_t changed;       // FORM_CHANGES: how many
  const unsigned char *gaps;   // FORM_CHANGES: the distances
  const unsigned char *kinds;  // the kinds, changed ones or every cell's
};

SaveCheck check_cells(Reader *reader, LinkForm form, LinkCells *cells) {
  cells->gaps = cells->kinds = reader->at;  // never null, even where the data is refused
  if (form != FORM_CHANGES) {
    if (!take(reader, WORLD_CELL_COUNT, &cells->kinds)) return refused("the link is cut short");
    cells->changed = WORLD_CELL_COUNT;
  } else {
    if (!take_varint(reader, &cells->changed) || cells->changed > static_cast<std::uint32_t>(WORLD_CELL_COUNT)) {
      return refused(reader->short_of_data ? "the link is cut short" : "the link names more cells than a world has");
    }
    cells->gaps = reader->at;
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < cells->changed; ++i) {
      std::uint32_t gap = 0;
      if (!take_varint(reader, &gap))
        return refused(reader->short_of_data ? "the link is cut short"
                                             : "the link was altered: a cell's place is not a number");
      next += gap;
      if (next >= static_cast<std::uint32_t>(WORLD_CELL_COUNT))
        return refused("the link names a cell outside the world");
      ++next;
    }
    if (!take(reader, cells->changed, &cells->kinds)) return refused("the link is cut short");
  }
  for (std::uint32_t i = 0; i < cells->changed; ++i) {
    if (cells->kinds[i] >= BLOCK_KIND_COUNT) {
      return save_check(SAVE_DAMAGED, "the link gives a cell kind %d, which no block has", cells->kinds[i]);
    }
  }
  if (reader->at != reader->end) return refused("the link goes on past its world's end: it was altered");
  return save_sound();
}

void fill_cells(const LinkCells &cells, LinkForm form, const BlockKindTable *table, LinkSeed seed, WorldGrid *grid) {
  if (form == FORM_CHANGES) {
    generate_world(grid, table, seed.seed);
    Reader gaps{cells.gaps, cells.kinds, false};
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < cells.changed; ++i) {
      std::uint32_t gap = 0;
      take_varint(&gaps, &gap);
      next += gap;
      set_cell_kind(&grid->cells[next], table->kinds[cells.kinds[i]]);
      ++next;
    }
    return;
  }
  for (int index = 0; index < WORLD_CELL_COUNT; ++index) {
    Block &cell = grid->cells[index];
    cell = table->kinds[cells.kinds[index]];
    cell.x = static_cast<float>(index / WORLD_ROWS * CELL_SIZE);
    cell.y = static_cast<float>(index % WORLD_ROWS * CELL_SIZE);
  }
}

// The changes of a played world are a few kilobytes, worth deflate's best;
// every cell is 345,600 bytes, which its best takes ten times as long over
// (0.3 s) for a link a tenth shorter.
constexpr int CHANGES_LEVEL = Z_BEST_COMPRESSION;
constexpr int EVERY_CELL_LEVEL = Z_DEFAULT_COMPRESSION;
// A link of every cell of a generated world packs to about 40,000 bytes:
// changes packed shorter than this are shorter than it too.
constexpr std::size_t SURELY_SHORTER_CHANGES = 20000;

}  // namespace

LinkSeed world_link_seed(const WorldGrid *grid, const BlockKindTable *table, std::int64_t latest_second,
                         LinkSeed hint) {
  if (hint.known && find_world_seed(grid, table, hint.seed, hint.seed).found) return hint;
  const SeedSearch search = find_world_seed(grid, table, latest_second, latest_second - SEED_SEARCH_SECONDS);
  return LinkSeed{search.found, search.seed};
}

std::string make_world_link(const WorldGrid *grid, GameState state, const BlockKindTable *table, LinkSeed seed) {
  std::vector<unsigned char> shortest;
  if (seed.known) {
    auto seeded = std::make_unique<WorldGrid>();
    generate_world(seeded.get(), table, seed.seed);
    shortest = packed(changes_payload(grid, state, seeded.get(), seed), CHANGES_LEVEL);
  }
  if (shortest.empty() || shortest.size() > SURELY_SHORTER_CHANGES) {
    std::vector<unsigned char> every_cell = packed(every_cell_payload(grid, state, seed), EVERY_CELL_LEVEL);
    if (shortest.empty() || every_cell.size() < shortest.size()) shortest.swap(every_cell);
  }
  return std::string(WORLD_LINK_KEY) + base64url(shortest);
}

SaveCheck open_world_link(const char *text, std::size_t length, const BlockKindTable *table, GameState *state,
                          WorldGrid *grid, LinkSeed *seed) {
  if (length > WORLD_LINK_MAX_CHARS) return refused("the text is too long to be a world's link");
  const char *data = nullptr;
  std::size_t data_length = 0;
  if (!link_data(text, length, &data, &data_length)) return refused("it is not a world's link: it has no #world=");

  std::vector<unsigned char> bytes;
  SaveCheck check = from_base64url(data, data_length, &bytes);
  if (check.status != SAVE_OK) return check;
  if (bytes.empty()) return refused("the link is cut short: it holds no world");
  if (bytes[0] != WORLD_LINK_VERSION) {
    return save_check(SAVE_DAMAGED, "the link is of format %d, and this Clodmere opens format %d: open it in a %s",
                      bytes[0], WORLD_LINK_VERSION,
                      bytes[0] > WORLD_LINK_VERSION ? "newer Clodmere" : "Clodmere of its time");
  }
  std::vector<unsigned char> payload;
  check = inflated(bytes, &payload);
  if (check.status != SAVE_OK) return check;
  bytes = {};

  Reader reader{payload.data(), payload.data() + payload.size(), false};
  const unsigned char *form_byte = nullptr;
  if (!take(&reader, 1, &form_byte)) return refused("the link is cut short");
  const auto form = static_cast<LinkForm>(*form_byte);
  if (form != FORM_CHANGES && form != FORM_EVERY_CELL && form != FORM_EVERY_CELL_SEEDED) {
    return save_check(SAVE_DAMAGED, "the link holds a world of a kind this Clodmere does not know (%d)", *form_byte);
  }
  LinkSeed opened{form != FORM_EVERY_CELL, 0};
  const unsigned char *field = nullptr;
  if (opened.known) {
    if (!take(&reader, 4, &field)) return refused("the link is cut short");
    opened.seed = get_u32(field);
  }
  GameState loaded{};
  if (!take(&reader, SAVE_STATE_BYTES, &field)) return refused("the link is cut short");
  check = decode_state_section(field, &loaded);
  if (check.status != SAVE_OK) return check;
  LinkCells cells{};
  check = check_cells(&reader, form, &cells);
  if (check.status != SAVE_OK) return check;

  fill_cells(cells, form, table, opened, grid);
  *state = loaded;
  *seed = opened;
  return save_sound();
}
