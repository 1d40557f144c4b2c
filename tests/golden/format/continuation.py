values = [
    first_value, second_value, third_value, fourth_value, fifth_value, sixth_value,
]
call(
    alpha, beta, gamma, delta, epsilon, zeta, eta, theta, iota, kappa, lambda_, mu)
