// The failure texts every AVR module reports alike.
#pragma once

constexpr const char* kWriteFailed = "Ошибка записи!*出错！";
constexpr const char* kNotErased = "Ошибка очистки!*擦除失败！";
constexpr const char* kLockNotWritten = "Ошибка защиты!*失败!";
// A module whose chip operations run on a configuration it loads, on a
// programmer that takes none (model 853 and the cables before firmware 5):
// its commands would reach nothing there, and no reply would come.
constexpr const char* kNoConfiguration =
    "Программатор не поддерживает этот режим: он не загружает конфигурацию, которую требует эта ИМС"
    "*编程器不支持此模式: 它不加载此芯片所需的配置";
