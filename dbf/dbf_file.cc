#include "dbf/dbf_file.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "text/text.h"

namespace {

// The fixed header before the field descriptors: the whole head HeadFits reads.
constexpr size_t kHeaderSize = TDbf_File::kHeadSize;
constexpr size_t kDescriptorSize = 32;

uint32_t ReadLe(std::string_view bytes, size_t offset, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// Blank, tab, line feed, vertical tab, form feed, carriage return.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The most digits whose whole number a double holds exactly: 10^15 < 2^53.
constexpr size_t kMostExactDigits = 15;

// Powers of ten up to that, each held exactly.
constexpr double kExactPowersOfTen[kMostExactDigits + 1] = {
    1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value of the common numeric text: blanks, an optional "-", then at
// most 15 digits with an optional point among or after them, ending the
// text. The digits make a whole number that a double holds exactly, and so
// does the power of ten that scales it, so one division rounds the value
// correctly, as the general reading does. False for any other text.
bool PlainDecimalValue(const char* text, size_t length, double* value) {
  size_t i = LeadingBlanks(text, length);
  const bool negative = i < length && text[i] == '-';
  if (negative)
    ++i;
  const size_t digits_begin = i;
  uint64_t digits = 0;
  while (i < length && IsDigit(text[i]))
    digits = digits * 10 + (text[i++] - '0');
  size_t count = i - digits_begin;
  size_t fraction = 0;
  if (i < length && text[i] == '.') {
    const size_t fraction_begin = ++i;
    while (i < length && IsDigit(text[i]))
      digits = digits * 10 + (text[i++] - '0');
    fraction = i - fraction_begin;
    count += fraction;
  }
  if (i != length || count == 0 || count > kMostExactDigits)
    return false;
  // A whole number needs no division, whose wait is long.
  const double magnitude =
      fraction == 0 ? static_cast<double>(digits)
                    : static_cast<double>(digits) / kExactPowersOfTen[fraction];
  *value = negative ? -magnitude : magnitude;
  return true;
}

// The value of any numeric text: the longest beginning of `text` that reads
// as a decimal number, made of white space, a sign, digits with one
// optional point and an optional exponent; 0.0 when it has no digits. Out
// of range gives +-HUGE_VAL or +-0.0, as strtod does.
double GeneralDecimalValue(std::string_view text) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && IsSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t begin = i;
  size_t digits = 0;
  // The decimal magnitude: significant digits before the point, or minus
  // the zeros after the point before the first significant digit. Only used
  // to tell overflow from underflow.
  int whole_digits = 0;
  int fraction_zeros = 0;
  bool significant = false;
  for (; i < n && IsDigit(text[i]); ++i, ++digits) {
    if (significant || text[i] != '0') {
      significant = true;
      ++whole_digits;
    }
  }
  if (i < n && text[i] == '.') {
    for (++i; i < n && IsDigit(text[i]); ++i, ++digits) {
      if (!significant) {
        if (text[i] == '0')
          ++fraction_zeros;
        else
          significant = true;
      }
    }
  }
  if (digits == 0)
    return 0.0;
  size_t end = i;
  int exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool exponent_negative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) {
      exponent_negative = text[j] == '-';
      ++j;
    }
    if (j < n && IsDigit(text[j])) {
      for (; j < n && IsDigit(text[j]); ++j) {
        if (exponent < 100000)
          exponent = exponent * 10 + (text[j] - '0');
      }
      if (exponent_negative)
        exponent = -exponent;
      end = j;
    }
  }
  double value = 0.0;
  const std::from_chars_result result =
      std::from_chars(text.data() + begin, text.data() + end, value);
  if (result.ec == std::errc::result_out_of_range) {
    const int magnitude =
        (whole_digits > 0 ? whole_digits : -fraction_zeros) + exponent;
    value = magnitude > 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace

bool TDbf_File::HeadFits(std::string_view head, uint64_t file_size) {
  if (file_size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return false;
  if (file_size < kHeaderSize || head.size() < kHeaderSize)
    return false;
  const int64_t size = static_cast<int64_t>(file_size);
  const int32_t record_count = static_cast<int32_t>(ReadLe(head, 4, 4));
  const int16_t header_length = static_cast<int16_t>(ReadLe(head, 8, 2));
  const int16_t record_length = static_cast<int16_t>(ReadLe(head, 10, 2));
  if (record_count < 0 || header_length < 32 || record_length < 1)
    return false;
  const size_t field_count = (header_length - kHeaderSize) / kDescriptorSize;
  if (size < static_cast<int64_t>(kHeaderSize + kDescriptorSize * field_count))
    return false;
  return header_length + int64_t{record_count} * record_length <= size;
}

bool TDbf_File::Open(ByteBlock block) {
  const std::string_view image = block.view();
  image_.reset();
  bytes_ = nullptr;
  fields_.clear();
  field_count_ = 0;
  cleared_record_.clear();
  current_ = -1;
  current_offset_ = 0;
  record_count_ = 0;
  header_length_ = 0;
  record_length_ = 0;
  records_hold_zero_ = false;

  if (!HeadFits(image, image.size()))
    return false;
  const int32_t record_count = static_cast<int32_t>(ReadLe(image, 4, 4));
  const int16_t header_length = static_cast<int16_t>(ReadLe(image, 8, 2));
  const int16_t record_length = static_cast<int16_t>(ReadLe(image, 10, 2));
  const size_t field_count = (header_length - kHeaderSize) / kDescriptorSize;

  std::vector<Field> fields(field_count);
  uint32_t offset = 0;
  for (size_t i = 0; i < field_count; ++i) {
    const char* descriptor = image.data() + kHeaderSize + kDescriptorSize * i;
    Field& field = fields[i];
    field.name.assign(descriptor, strnlen(descriptor, 11));
    field.type = descriptor[11];
    field.offset = offset;
    field.length = static_cast<unsigned char>(descriptor[16]);
    offset += field.length;
  }
  if (offset > static_cast<uint32_t>(record_length - 1))
    return false;

  image_ = std::make_shared<const ByteBlock>(std::move(block));
  bytes_ = image_->data();
  fields_ = std::move(fields);
  field_count_ = static_cast<int32_t>(field_count);
  cleared_record_.assign(record_length, 0);
  record_count_ = record_count;
  header_length_ = header_length;
  record_length_ = record_length;
  records_hold_zero_ = image_->HasZero(
      static_cast<size_t>(header_length),
      header_length + static_cast<size_t>(record_count) * record_length);
  return true;
}

int32_t TDbf_File::RecordCount() const { return record_count_; }

int32_t TDbf_File::FieldIndex(std::string_view name) const {
  if (name.empty())
    return -1;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == name)
      return static_cast<int32_t>(i);
  }
  return -1;
}

double TDbf_File::DecimalValue(const char* text, size_t length) {
  double value;
  if (PlainDecimalValue(text, length, &value))
    return value;
  return GeneralDecimalValue(std::string_view(text, length));
}

bool TDbf_File::GetFieldByName(std::string_view name, double* number,
                               char* text, uint32_t capacity) const {
  return GetField(FieldIndex(name), number, text, capacity);
}
