// Replaced as the codec probe lands.
