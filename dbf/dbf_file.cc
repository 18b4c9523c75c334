#include "dbf/dbf_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;

uint32_t ReadLe(const std::string& bytes, size_t offset, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

}  // namespace

// The longest beginning of `text` that reads as a decimal number is blanks,
// sign, digits with one optional point and an optional exponent. Out of range
// gives +-HUGE_VAL or +-0.0, as strtod does.
double DecimalValue(std::string_view text) {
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
  // The decimal magnitude of the mantissa: significant digits before the
  // point, or minus the zeros after the point before the first significant
  // digit. Only used to tell overflow from underflow.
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

bool TDbf_File::Open(std::string image) {
  image_.clear();
  fields_.clear();
  record_.clear();
  record_count_ = 0;
  header_length_ = 0;
  record_length_ = 0;
  records_hold_zero_ = false;

  const int64_t size = static_cast<int64_t>(image.size());
  if (size > std::numeric_limits<int32_t>::max())
    return false;
  if (size < static_cast<int64_t>(kHeaderSize))
    return false;
  const int32_t record_count = static_cast<int32_t>(ReadLe(image, 4, 4));
  const int16_t header_length = static_cast<int16_t>(ReadLe(image, 8, 2));
  const int16_t record_length = static_cast<int16_t>(ReadLe(image, 10, 2));
  if (record_count < 0 || header_length < 32 || record_length < 1)
    return false;
  const size_t field_count = (header_length - kHeaderSize) / kDescriptorSize;
  if (image.size() < kHeaderSize + kDescriptorSize * field_count)
    return false;
  if (header_length + int64_t{record_count} * record_length > size)
    return false;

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

  image_ = std::move(image);
  fields_ = std::move(fields);
  record_.assign(record_length, 0);
  record_count_ = record_count;
  header_length_ = header_length;
  record_length_ = record_length;
  // Field texts end at their first zero byte; most tables have none.
  records_hold_zero_ =
      std::memchr(image_.data() + header_length, 0,
                  static_cast<size_t>(record_count) * record_length) != nullptr;
  return true;
}

int32_t TDbf_File::RecordCount() const { return record_count_; }

bool TDbf_File::GoRecord(int32_t index) {
  if (index < 0 || index >= record_count_)
    return false;
  // Open made sure the records lie in the image; only the byte after the
  // last record may be missing.
  const size_t start = static_cast<size_t>(header_length_) +
                       static_cast<size_t>(index) * record_length_ + 1;
  const size_t available = std::min(record_.size(), image_.size() - start);
  std::memcpy(record_.data(), image_.data() + start, available);
  std::fill(record_.begin() + available, record_.end(), 0);
  return true;
}

int32_t TDbf_File::FieldIndex(std::string_view name) const {
  if (name.empty())
    return -1;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == name)
      return static_cast<int32_t>(i);
  }
  return -1;
}

bool TDbf_File::GetField(int32_t index, double* number, char* text,
                         uint32_t capacity) {
  if (index < 0 || static_cast<size_t>(index) >= fields_.size())
    return false;
  const Field& field = fields_[index];
  const char* bytes = record_.data() + field.offset;
  const size_t length = strnlen(bytes, field.length);
  if (field.type == 'N') {
    *number = DecimalValue(std::string_view(bytes, length));
    // A buffer of no bytes cannot even take the empty text.
    if (capacity > 0)
      text[0] = '\0';
    return true;
  }
  if (length >= capacity)
    return false;
  std::memcpy(text, bytes, length);
  text[length] = '\0';
  *number = 0.0;
  return true;
}

bool TDbf_File::IsNumeric(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < fields_.size() &&
         fields_[index].type == 'N';
}

bool TDbf_File::GetFieldByName(std::string_view name, double* number,
                               char* text, uint32_t capacity) {
  return GetField(FieldIndex(name), number, text, capacity);
}
