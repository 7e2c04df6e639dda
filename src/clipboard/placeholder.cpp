// Replaced as the clipboard import lands.
