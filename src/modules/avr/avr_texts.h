// The failure texts every AVR module reports alike.
#pragma once

constexpr const char* kWriteFailed = "Ошибка записи!*出错！";
constexpr const char* kNotErased = "Ошибка очистки!*擦除失败！";
constexpr const char* kLockNotWritten = "Ошибка защиты!*失败!";
