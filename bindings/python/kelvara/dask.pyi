# Types of kelvara.dask's public functions.
from typing import List, Optional, overload

import dask.array
import dask.dataframe

__all__: List[str]

@overload
def rolling_repeated_median(y: dask.array.Array, window: int) -> dask.array.Array: ...
@overload
def rolling_repeated_median(y: dask.dataframe.Series, window: int) -> dask.dataframe.Series: ...
@overload
def rolling_repeated_median(y: dask.dataframe.DataFrame,
                            window: int) -> dask.dataframe.DataFrame: ...
def rolling_siegelslopes(y, window: int, *, min_periods: Optional[int] = ...,
                         nan_policy: str = ...): ...
