#include "dbf/dbf_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "dbf/dbf_signature.h"
#include "text/text.h"

namespace {

// Where a descriptor keeps the field's type, length and decimals.
constexpr size_t kTypeOffset = 11;
constexpr size_t kLengthOffset = 16;
constexpr size_t kDecimalsOffset = 17;

// The length of the field of `descriptor` where a text field's decimals
// byte is the high byte of its length.
uint32_t LongTextLength(const char* descriptor) {
  const uint32_t low = static_cast<unsigned char>(descriptor[kLengthOffset]);
  const uint32_t high =
      descriptor[kTypeOffset] == 'C'
          ? static_cast<unsigned char>(descriptor[kDecimalsOffset])
          : 0;
  return low + (high << 8);
}

// Blank, tab, line feed, vertical tab, form feed, carriage return.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal magnitude of the digits at `text` (a number without sign or
// exponent): its significant digits before the point, or minus the zeros
// after the point before the first significant one.
int Magnitude(std::string_view text) {
  size_t i = std::min(text.find_first_not_of('0'), text.size());
  int whole_digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    ++whole_digits;
  if (whole_digits > 0 || i == text.size() || text[i] != '.')
    return whole_digits;
  const size_t first = text.find_first_not_of('0', i + 1);
  return -static_cast<int>(
      (first == std::string_view::npos ? text.size() : first) - (i + 1));
}

// The value of the longest beginning of `text` that reads as a decimal
// number after its sign, negative or not: digits with one optional point
// and an optional exponent; 0.0 when it has no digits. Out of range gives
// +-HUGE_VAL or +-0.0, as strtod does. Out of line, so that the common whole
// numbers are read without the frame this needs.
[[gnu::noinline]] double SignedValue(std::string_view text, bool negative) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && IsDigit(text[i]))
    ++i;
  size_t digits = i;
  if (i < n && text[i] == '.') {
    const size_t point = ++i;
    while (i < n && IsDigit(text[i]))
      ++i;
    digits += i - point;
  }
  if (digits == 0)
    return 0.0;
  const size_t mantissa_end = i;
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
      std::from_chars(text.data(), text.data() + end, value);
  if (result.ec == std::errc::result_out_of_range)
    value =
        Magnitude(text.substr(0, mantissa_end)) + exponent > 0 ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

// The value of any numeric text: the longest beginning of `text` that reads
// as a decimal number, made of white space, a sign and SignedValue's
// number.
double DecimalTextValue(std::string_view text) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && IsSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // A whole number of up to fifteen digits, the common row number or code,
  // is exact in a double.
  const size_t begin = i;
  uint64_t whole = 0;
  for (; i < n; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit > 9)
      break;
    whole = whole * 10 + digit;
  }
  const bool plain_whole =
      i > begin && i - begin <= 15 &&
      (i == n || (text[i] != '.' && text[i] != 'e' && text[i] != 'E'));
  if (!plain_whole)
    return SignedValue(text.substr(begin), negative);
  return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
}

}  // namespace

bool ReadDbfLayout(std::string_view head, uint64_t file_size,
                   DbfLayout* layout) {
  if (file_size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return false;
  if (file_size < kDbfFixedHeaderSize || head.size() < kDbfFixedHeaderSize ||
      !HasDbaseIIILayout(head))
    return false;
  const int64_t size = static_cast<int64_t>(file_size);
  const int32_t record_count =
      static_cast<int32_t>(DbfLittleEndian(head, kDbfRecordCountOffset, 4));
  const int16_t header_length =
      static_cast<int16_t>(DbfLittleEndian(head, kDbfHeaderLengthOffset, 2));
  const int16_t record_length =
      static_cast<int16_t>(DbfLittleEndian(head, kDbfRecordLengthOffset, 2));
  if (record_count < 0 || header_length < int{kDbfFixedHeaderSize} ||
      record_length < 1)
    return false;
  if (header_length + int64_t{record_count} * record_length > size)
    return false;
  // The caller hands the whole header; the descriptors it has room for
  // end at the terminator.
  if (head.size() < static_cast<size_t>(header_length))
    return false;
  const size_t room =
      (header_length - kDbfFixedHeaderSize) / kDbfDescriptorSize;
  size_t field_count = 0;
  while (field_count < room &&
         head[kDbfFixedHeaderSize + kDbfDescriptorSize * field_count] !=
             kDbfTerminator)
    ++field_count;

  layout->version = static_cast<unsigned char>(head[0]);
  layout->record_count = record_count;
  layout->header_length = header_length;
  layout->record_length = record_length;
  layout->fields.assign(field_count, DbfField());
  // A text field longer than 255 bytes keeps its length's high byte where
  // a number keeps its decimals (Clipper, python-dbf); read so only where
  // that makes the fields fill the record, as the plain reading then
  // cannot.
  uint32_t plain = 0, long_text = 0;
  for (size_t i = 0; i < field_count; ++i) {
    const char* descriptor =
        head.data() + kDbfFixedHeaderSize + kDbfDescriptorSize * i;
    plain += static_cast<unsigned char>(descriptor[kLengthOffset]);
    long_text += LongTextLength(descriptor);
  }
  const uint32_t filled = static_cast<uint32_t>(record_length - 1);
  const bool long_texts = plain != filled && long_text == filled;
  uint32_t offset = 0;
  for (size_t i = 0; i < field_count; ++i) {
    const char* descriptor =
        head.data() + kDbfFixedHeaderSize + kDbfDescriptorSize * i;
    DbfField& field = layout->fields[i];
    field.name.assign(descriptor, strnlen(descriptor, 11));
    field.type = descriptor[kTypeOffset];
    field.offset = offset;
    field.length = long_texts
                       ? LongTextLength(descriptor)
                       : static_cast<unsigned char>(descriptor[kLengthOffset]);
    offset += field.length;
  }
  return offset <= filled;
}

int32_t DbfLayout::FieldIndex(std::string_view name) const {
  if (name.empty())
    return -1;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == name)
      return static_cast<int32_t>(i);
  }
  return -1;
}

bool TDbf_File::Open(ByteBlock block) {
  const std::string_view image = block.view();
  image_.reset();
  bytes_ = nullptr;
  layout_ = DbfLayout();
  field_count_ = 0;
  cleared_record_.clear();
  current_ = -1;
  current_offset_ = 0;
  record_count_ = 0;
  records_hold_zero_ = false;

  DbfLayout layout;
  if (!ReadDbfLayout(image, image.size(), &layout))
    return false;

  image_ = std::make_shared<const ByteBlock>(std::move(block));
  bytes_ = image_->data();
  layout_ = std::move(layout);
  field_count_ = static_cast<int32_t>(layout_.fields.size());
  cleared_record_.assign(layout_.record_length, 0);
  record_count_ = layout_.record_count;
  // One look at all the records spares each read its search for the end.
  const size_t records_size = static_cast<size_t>(record_count_) *
                              static_cast<size_t>(layout_.record_length);
  records_hold_zero_ =
      std::memchr(bytes_ + layout_.header_length, 0, records_size) != nullptr;
  return true;
}

int32_t TDbf_File::RecordCount() const { return record_count_; }

int32_t TDbf_File::FieldIndex(std::string_view name) const {
  return layout_.FieldIndex(name);
}

double TDbf_File::Number(int32_t index) const {
  return IsNumeric(index) ? DecimalTextValue(StoredText(layout_.fields[index]))
                          : 0.0;
}
