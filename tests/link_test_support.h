// A world's link made by hand, from data the game's own maker would never
// write: for the tests and the fuzzer of the link opener.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "persistence/world_link.h"

// "world=", then the version byte and `payload` deflated at `level`, in base64url.
inline std::string handmade_link(const unsigned char *payload, std::size_t size, unsigned char version = 1,
                                 int level = Z_BEST_COMPRESSION) {
  uLongf packed_size = compressBound(static_cast<uLong>(size));
  std::vector<unsigned char> packed(1 + packed_size);
  packed[0] = version;
  if (compress2(packed.data() + 1, &packed_size, payload, static_cast<uLong>(size), level) != Z_OK) return {};
  packed.resize(1 + packed_size);
  const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text = WORLD_LINK_KEY;
  std::uint32_t bits = 0;
  int held = 0;
  for (const unsigned char octet : packed) {
    bits = bits << 8 | octet;
    for (held += 8; held >= 6; held -= 6) text.push_back(digits[(bits >> (held - 6)) & 63]);
  }
  if (held > 0) text.push_back(digits[(bits << (6 - held)) & 63]);
  return text;
}
