# Types of kelvara's public functions.
from typing import List, NamedTuple, Optional, overload

import numpy as np
import numpy.typing as npt
import pandas as pd

__version__: str
__all__: List[str]

@overload
def rolling_repeated_median(y: pd.Series, window: int, threads: int = ..., *, axis: int = ...,
                            progress: bool = ...) -> pd.Series: ...
@overload
def rolling_repeated_median(y: pd.DataFrame, window: int, threads: int = ..., *,
                            axis: int = ..., progress: bool = ...) -> pd.DataFrame: ...
@overload
def rolling_repeated_median(y: npt.ArrayLike, window: int, threads: int = ..., *,
                            axis: int = ..., progress: bool = ...) -> npt.NDArray[np.float64]: ...
def repeated_median(y: npt.ArrayLike) -> float: ...

class SiegelslopesResult(NamedTuple):
    slope: float
    intercept: float

class RollingSiegelslopesResult(NamedTuple):
    slope: npt.NDArray[np.float64]
    level: npt.NDArray[np.float64]

def siegelslopes(y: npt.ArrayLike, x: Optional[npt.ArrayLike] = ..., method: str = ..., *,
                 nan_policy: str = ...) -> SiegelslopesResult: ...
def rolling_siegelslopes(y, window: int, x: Optional[npt.ArrayLike] = ..., *,
                         min_periods: Optional[int] = ..., nan_policy: str = ...,
                         threads: int = ..., axis: int = ...,
                         progress: bool = ...) -> RollingSiegelslopesResult: ...
