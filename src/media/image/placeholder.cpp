// Replaced as the image codec lands.
