// Replaced as the media modules land.
