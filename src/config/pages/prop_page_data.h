// A row of the Settings page: one parameter (its IParamConfig, one reference held) bound to one field of
// the page's edited settings block. The list view owns its rows; the in-place editors read and change the
// field through them, and the row turns the field into the label that the list shows.
#pragma once

#include <velquard/module_config.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "demux_engine/settings/econfig.h"
#include "dshow/com_ptr.h"

// Every text buffer of the rows and editors holds this many bytes, the terminator included.
inline constexpr size_t kPropPageTextSize = 260;

class PropPageDataBase {
 public:
  explicit PropPageDataBase(IParamConfig* param) : param_(param) {}
  PropPageDataBase(const PropPageDataBase&) = delete;
  PropPageDataBase& operator=(const PropPageDataBase&) = delete;
  virtual ~PropPageDataBase() = default;

  // The text a free-text editor starts with, and the text it hands back.
  virtual void GetEditText(char* buffer, size_t size) = 0;
  // The label of the field's value, in the ANSI code page; the buffer stays as it was without one.
  virtual void GetText(char* buffer, size_t size);
  virtual void SetEditText(const char* text) = 0;
  virtual uint32_t GetValue() = 0;
  virtual void SetValue(uint32_t value) = 0;

  IParamConfig* Param() const { return param_.Get(); }

 private:
  dshow::ComPtr<IParamConfig> param_;
};

// A row over an enumeration or a switch: edited by choosing one of the parameter's valid values.
template <typename T>
class PropPageDataEnum final : public PropPageDataBase {
 public:
  PropPageDataEnum(IParamConfig* param, T* field) : PropPageDataBase(param), field_(field) {}

  void GetEditText(char* /*buffer*/, size_t /*size*/) override {}
  void SetEditText(const char* /*text*/) override {}
  uint32_t GetValue() override { return static_cast<uint32_t>(*field_); }
  void SetValue(uint32_t value) override {
    if constexpr (std::is_same_v<T, bool>) {
      *field_ = value != 0;
    } else {
      *field_ = static_cast<T>(value);
    }
  }

 private:
  T* field_;
};

extern template class PropPageDataEnum<DMX::_eStreamType>;
extern template class PropPageDataEnum<DMX::EInitMode>;
extern template class PropPageDataEnum<bool>;
