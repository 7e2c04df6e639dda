// Replaced as the file commands land.
